// The install log: its lines, their encoding, the rotation at the size
// limit, and a log that cannot be written costing nothing. Runs on both
// backends, in a scratch folder.
#include "base/install_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "os/files.h"
#include "support/links.h"
#include "support/scratch.h"
#include "support/wine.h"

namespace vt {
namespace {

constexpr os::DWORD kPoisonError = 0xDEADBEEF;
// "2026-12-13 06:45:01.123 " before each line's text.
const std::regex kTimestamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");
constexpr std::size_t kTimestampBytes = 24;
const std::string kBom = "\xEF\xBB\xBF";

class InstallLogTest : public ::testing::Test {
 protected:
  // The file's bytes; "(none)" when it cannot be opened.
  std::string Read(const Text& path) {
    os::HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, nullptr,
                                      os::OPEN_EXISTING, 0, nullptr);
    if (file == os::INVALID_HANDLE_VALUE) {
      return "(none)";
    }
    std::string bytes;
    char buffer[65536];
    os::DWORD read = 0;
    while (os::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
      bytes.append(buffer, read);
    }
    os::CloseHandle(file);
    return bytes;
  }

  void MakeFile(const Text& path, const std::string& bytes) {
    os::HANDLE file =
        os::CreateFileW(path.c_str(), os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, os::INVALID_HANDLE_VALUE);
    os::DWORD written = 0;
    ASSERT_TRUE(
        os::WriteFile(file, bytes.data(), static_cast<os::DWORD>(bytes.size()), &written, nullptr));
    os::CloseHandle(file);
  }

  // The texts of the log's lines, each checked for its time and its end.
  std::vector<std::string> Lines(const Text& path) {
    std::string bytes = Read(path);
    std::vector<std::string> lines;
    if (bytes.compare(0, kBom.size(), kBom) != 0) {
      ADD_FAILURE() << "no byte-order mark: " << bytes.substr(0, 40);
      return lines;
    }
    std::size_t start = kBom.size();
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
      std::string line = bytes.substr(start, end - start);
      EXPECT_TRUE(std::regex_search(line, kTimestamp, std::regex_constants::match_continuous))
          << line;
      lines.push_back(line.substr(kTimestampBytes));
    }
    EXPECT_EQ(start, bytes.size()) << "an unfinished last line";
    return lines;
  }

  test::Scratch scratch;
  Text folder = scratch.Folder() + u"\\";
  InstallLog log{folder};
};

TEST_F(InstallLogTest, LinesTellTheRunTheStepsTheirErrorsAndTheExitCode) {
  log.Start(u"/q /m /s:fr", false);
  log.Done(u"prepare the browser");
  EXPECT_TRUE(log.Step(u"copy the toolbar library", true, u"C:\\Vantor\\VantorToolbar1.dll"));
  os::SetLastError(os::ERROR_ACCESS_DENIED);
  EXPECT_FALSE(log.Step(u"copy the dictionary", false, u"C:\\Vantor\\vantordict1.dat"));
  // The caller's last error survives the log's own calls.
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_ACCESS_DENIED));
  log.StepResult(u"register the toolbar library", os::E_FAIL, u"C:\\Vantor\\VantorToolbar1.dll");
  log.StepResult(u"register again", os::S_OK);
  log.Exit(1603);

  std::vector<std::string> lines = Lines(log.Path());
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_TRUE(
      std::regex_match(lines[0], std::regex(R"(start: setup \S+, command line "/q /m /s:fr", )"
                                            R"(Windows \d+\.\d+\.\d+ .+, administrator: no)")))
      << lines[0];
  EXPECT_EQ(lines[1], "prepare the browser: done");
  EXPECT_EQ(lines[2], "copy the toolbar library: ok, C:\\Vantor\\VantorToolbar1.dll");
  EXPECT_EQ(lines[3], "copy the dictionary: failed, error 5, C:\\Vantor\\vantordict1.dat");
  EXPECT_EQ(lines[4],
            "register the toolbar library: failed, 0x80004005, C:\\Vantor\\VantorToolbar1.dll");
  EXPECT_EQ(lines[5], "register again: ok, 0x00000000");
  EXPECT_EQ(lines[6], "exit code 1603");

  // A second run appends, without a second byte-order mark.
  InstallLog(folder).Exit(0);
  lines = Lines(log.Path());
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[7], "exit code 0");
}

TEST_F(InstallLogTest, TextIsWrittenAsUtf8) {
  struct Row {
    const char* what;
    Text text;
    std::string utf8;
  };
  const Row rows[] = {
      {"ASCII", u"C:\\a b", "C:\\a b"},
      {"two bytes", u"\u00dcber",
       "\xC3\x9C"
       "ber"},
      {"three bytes", u"\u65e5\u672c", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"a surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"a lone high surrogate", Text(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},
      {"a lone low surrogate", Text(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ToUtf8(row.text), row.utf8) << row.what;
  }
  log.Step(u"copy", true, u"C:\\Dokumente und Einstellungen\\J\u00fcrgen\\\u65e5\u672c");
  std::vector<std::string> lines = Lines(log.Path());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "copy: ok, C:\\Dokumente und Einstellungen\\J\xC3\xBCrgen\\\xE6\x97\xA5\xE6\x9C\xAC");
}

TEST_F(InstallLogTest, ALineThatWouldPassTheLimitMovesTheLogAsideFirst) {
  const std::string line = "exit code 0";
  const std::size_t lineBytes = kTimestampBytes + line.size() + 2;
  // Up to the limit exactly: the line still fits.
  const std::string fits(InstallLog::kLimitBytes - lineBytes, 'a');
  MakeFile(log.Path(), fits);
  MakeFile(log.OldPath(), "older");
  log.Exit(0);
  EXPECT_EQ(Read(log.Path()).size(), std::size_t{InstallLog::kLimitBytes});
  EXPECT_EQ(Read(log.OldPath()), "older");

  // One byte more: the full log replaces the old one, and a new log begins.
  const std::string full = fits + "b";
  MakeFile(log.Path(), full);
  log.Exit(0);
  EXPECT_TRUE(Read(log.OldPath()) == full) << "the old log holds other bytes than the full one";
  std::vector<std::string> lines = Lines(log.Path());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], line);
}

TEST_F(InstallLogTest, ALogThatCannotBeWrittenChangesNothingAndIsNotRetried) {
  struct Row {
    const char* what;
    Text folder;
  };
  // The log's name taken by a folder, and a temporary folder that is gone.
  ASSERT_TRUE(os::CreateDirectoryW((folder + u"VantorToolbarSetup.log").c_str(), nullptr));
  const Row rows[] = {{"the name is a folder", folder}, {"no folder", folder + u"gone\\"}};
  for (const Row& row : rows) {
    InstallLog unwritable(row.folder);
    os::SetLastError(kPoisonError);
    unwritable.Start(u"/q", true);
    EXPECT_FALSE(unwritable.Step(u"copy", false, u"C:\\x"));
    EXPECT_EQ(os::GetLastError(), kPoisonError) << row.what;
    unwritable.Exit(1603);
    EXPECT_EQ(Read(unwritable.Path()), "(none)") << row.what;
    EXPECT_EQ(Read(unwritable.OldPath()), "(none)") << row.what;
  }
}

TEST_F(InstallLogTest, AReadOnlyLogStaysAsItWasForTheRestOfTheRun) {
  if (test::RunningOnWine()) {
    // Wine opens a read-only file for appending and replaces one when it
    // renames; Windows refuses both with ERROR_ACCESS_DENIED.
    GTEST_SKIP() << "Wine writes read-only files";
  }
  MakeFile(log.Path(), "kept");
  ASSERT_TRUE(os::SetFileAttributesW(log.Path().c_str(), os::FILE_ATTRIBUTE_READONLY));
  log.Start(u"/q", true);
  EXPECT_EQ(Read(log.Path()), "kept");
  // The first failure silences the log: writable again, it is not tried.
  ASSERT_TRUE(os::SetFileAttributesW(log.Path().c_str(), os::FILE_ATTRIBUTE_NORMAL));
  log.Exit(0);
  EXPECT_EQ(Read(log.Path()), "kept");

  // A full log whose old copy cannot be replaced is not written past the
  // limit.
  const std::string full(InstallLog::kLimitBytes, 'a');
  MakeFile(log.Path(), full);
  MakeFile(log.OldPath(), "older");
  ASSERT_TRUE(os::SetFileAttributesW(log.OldPath().c_str(), os::FILE_ATTRIBUTE_READONLY));
  InstallLog(folder).Exit(0);
  EXPECT_EQ(Read(log.Path()).size(), full.size());
  EXPECT_EQ(Read(log.OldPath()), "older");
  os::SetFileAttributesW(log.OldPath().c_str(), os::FILE_ATTRIBUTE_NORMAL);
}

// A link or a second name planted as the log (where another user or an
// un-elevated program could plant one) is never written through: the file it
// leads to keeps its bytes and the log stays silent. One planted as the old
// log is replaced by the rotation, not written through either.
TEST_F(InstallLogTest, ALinkPlantedAsTheLogIsNeverWrittenThrough) {
  struct Row {
    const char* what;
    bool (*plant)(const std::u16string& link, const std::u16string& target);
  };
  const Row rows[] = {{"a symbolic link", test::MakeSymbolicLink},
                      {"a hard link", test::MakeHardLink}};
  const Text victim = folder + u"victim.txt";
  const std::string full(InstallLog::kLimitBytes, 'a');
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MakeFile(victim, "victim");
    if (!row.plant(log.Path(), victim)) {
      ADD_FAILURE() << "could not plant " << row.what << ", error " << os::GetLastError();
      continue;
    }
    InstallLog planted(folder);
    planted.Start(u"/q /m", true);
    planted.Exit(0);
    EXPECT_EQ(Read(victim), "victim");
    EXPECT_NE(os::GetFileAttributesW(log.Path().c_str()), os::INVALID_FILE_ATTRIBUTES)
        << "the planted name is gone";
    ASSERT_TRUE(os::DeleteFileW(log.Path().c_str()));

    // The old log's name: the full log takes it, the file behind it stays.
    MakeFile(log.Path(), full);
    ASSERT_TRUE(row.plant(log.OldPath(), victim));
    InstallLog(folder).Exit(0);
    EXPECT_EQ(Read(victim), "victim");
    EXPECT_EQ(Read(log.OldPath()).size(), full.size());
    EXPECT_EQ(Lines(log.Path()), std::vector<std::string>{"exit code 0"});
    ASSERT_TRUE(os::DeleteFileW(log.Path().c_str()));
    ASSERT_TRUE(os::DeleteFileW(log.OldPath().c_str()));
  }
}

}  // namespace
}  // namespace vt
