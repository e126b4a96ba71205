// The install folder, pattern deletion and numbered names. Runs against the
// stand-in and, cross-built, against Windows.
#include "install/toolbar_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os/files.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "support/scratch.h"
#include "support/text.h"

namespace vt {
namespace {

using vt::test::Narrow;

Text Decimal(int n) {
  std::string digits = std::to_string(n);
  return Text(digits.begin(), digits.end());
}

class ToolbarFiles : public ::testing::Test {
 protected:
  void TearDown() override {
    // Read-only leftovers would keep the scratch folder from going on Windows.
    for (const Text& path : readOnly) SetReadOnly(path, false);
  }

  // "name" is a file, "name/" a folder, "name!" a read-only file.
  void Lay(const std::vector<Text>& entries) {
    for (Text entry : entries) {
      const char16_t kind = entry.back();
      if (kind == u'/' || kind == u'!') entry.pop_back();
      Text path = folder + entry;
      if (kind == u'/') {
        ASSERT_TRUE(os::CreateDirectoryW(path.c_str(), nullptr)) << Narrow(path);
        continue;
      }
      ASSERT_TRUE(WriteBufferToNewFile(path, "old", 3)) << Narrow(path);
      if (kind == u'!') {
        ASSERT_TRUE(SetReadOnly(path, true));
        readOnly.push_back(path);
      }
    }
  }

  // The names in the folder, sorted without regard to case.
  std::vector<std::string> Listing() {
    std::vector<std::string> names;
    os::WIN32_FIND_DATAW entry = {};
    os::HANDLE find = os::FindFirstFileW((folder + u"*").c_str(), &entry);
    if (find == os::INVALID_HANDLE_VALUE) return names;
    do {
      Text name = TextUpToNull(entry.cFileName, os::MAX_PATH);
      if (name != u"." && name != u"..") names.push_back(Narrow(ToLowerAscii(name)));
    } while (os::FindNextFileW(find, &entry));
    os::FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
  }

  test::Scratch scratch;
  Text folder = scratch.Folder() + u"\\";
  std::vector<Text> readOnly;
};

TEST_F(ToolbarFiles, InstallFolderLiesInProgramFilesAndIsCreated) {
  Text programFiles = ReadStringValue(
      os::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", u"ProgramFilesDir");
  ASSERT_FALSE(programFiles.empty());
  Text installFolder = GetInstallFolder(u"Vantor");
  EXPECT_EQ(Narrow(installFolder), Narrow(programFiles + u"\\Vantor\\"));
  EXPECT_TRUE(FileExists(installFolder));
}

// What an install does with the old libraries and which name the new one
// gets: delete what matches VantorToolbar*.dll, then take the lowest free
// number.
TEST_F(ToolbarFiles, OldLibrariesGoAndTheNewOneTakesTheLowestFreeNumber) {
  struct Case {
    const char* what;
    std::vector<Text> before;
    bool clearReadOnly;
    bool allDeleted;
    std::vector<std::string> after;
    const char16_t* newName;
  };
  const Case cases[] = {
      {"empty folder", {}, true, true, {}, u"VantorToolbar1.dll"},
      {"holes are refilled from 1",
       {u"VantorToolbar1.dll", u"VantorToolbar3.dll"},
       true,
       true,
       {},
       u"VantorToolbar1.dll"},
      {"case is ignored",
       {u"VANTORTOOLBAR1.DLL", u"vantortoolbar2.Dll"},
       true,
       true,
       {},
       u"VantorToolbar1.dll"},
      {"a folder is neither deleted nor reused",
       {u"VantorToolbar1.dll/", u"VantorToolbar2.dll"},
       true,
       true,
       {"vantortoolbar1.dll"},
       u"VantorToolbar2.dll"},
      {"a read-only library is made writable and deleted",
       {u"VantorToolbar1.dll!"},
       true,
       true,
       {},
       u"VantorToolbar1.dll"},
      {"without clearing, a read-only library stays and keeps its number",
       {u"VantorToolbar1.dll!", u"VantorToolbar2.dll"},
       false,
       false,
       {"vantortoolbar1.dll"},
       u"VantorToolbar2.dll"},
      {"other files are not matched",
       {u"brand.dll", u"vantordict1.dat", u"VantorToolbar.dat", u"VantorToolbar1.dll"},
       true,
       true,
       {"brand.dll", "vantordict1.dat", "vantortoolbar.dat"},
       u"VantorToolbar1.dll"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder = scratch.Folder() + u"\\case" + Decimal(++number) + u"\\";
    ASSERT_TRUE(os::CreateDirectoryW(folder.c_str(), nullptr));
    Lay(c.before);
    EXPECT_EQ(DeleteMatchingFiles(folder, u"VantorToolbar*.dll", Text(), c.clearReadOnly),
              c.allDeleted);
    EXPECT_EQ(Listing(), c.after);
    EXPECT_EQ(Narrow(VersionedToolbarPath(folder)), Narrow(folder + c.newName));
  }
}

TEST_F(ToolbarFiles, FindMatchingFilesSkipsTheExcludedNameAndBadArguments) {
  Lay({u"VantorToolbar1.dll", u"VantorToolbar2.dll", u"VantorToolbar3.dll/"});
  std::vector<Text> found;
  FindMatchingFiles(scratch.Folder(), u"vantortoolbar*.DLL", u"VANTORTOOLBAR2.dll", &found);
  ASSERT_EQ(found.size(), 1u);
  // The folder gets its backslash; the name is the one on disk.
  EXPECT_EQ(Narrow(found[0]), Narrow(folder + u"VantorToolbar1.dll"));

  FindMatchingFiles(Text(), u"*.dll", Text(), &found);
  FindMatchingFiles(folder, Text(), Text(), &found);
  FindMatchingFiles(folder + u"missing\\", u"*.dll", Text(), &found);
  EXPECT_EQ(found.size(), 1u);
  FindMatchingFiles(folder, u"*.dll", Text(), nullptr);
  EXPECT_FALSE(DeleteMatchingFiles(Text(), u"*.dll", Text(), true));
  EXPECT_FALSE(DeleteMatchingFiles(folder, Text(), Text(), true));
  EXPECT_EQ(Listing().size(), 3u);
}

TEST_F(ToolbarFiles, OneCallLooksAtNoMoreThan31Entries) {
  std::vector<Text> libraries;
  for (int n = 1; n <= 40; ++n) {
    libraries.push_back(u"VantorToolbar" + Decimal(n) + u".dll");
  }
  Lay(libraries);
  std::vector<Text> found;
  FindMatchingFiles(folder, u"VantorToolbar*.dll", Text(), &found);
  EXPECT_EQ(found.size(), 31u);

  EXPECT_TRUE(DeleteMatchingFiles(folder, u"VantorToolbar*.dll", Text(), true));
  EXPECT_EQ(Listing().size(), 9u);
  EXPECT_TRUE(DeleteMatchingFiles(folder, u"VantorToolbar*.dll", Text(), true));
  EXPECT_TRUE(Listing().empty());
}

TEST_F(ToolbarFiles, VersionedPathForNumbersTheStem) {
  Lay({u"vantordict1.dat", u"readme1"});
  struct Case {
    const char16_t* name;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"vantordict.dat", u"vantordict2.dat"},
      {u"data/vantordict.dat", u"vantordict2.dat"},
      {u"archive.tar.gz", u"archive.tar1.gz"},
      {u"readme", u"readme2"},
      {u"notes.", u"notes1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Narrow(VersionedPathFor(folder, c.name)), Narrow(folder + c.expected))
        << Narrow(c.name);
  }
  EXPECT_EQ(Narrow(MakeVersionedPath(folder, u"VantorToolbar", u"dll")),
            Narrow(folder + u"VantorToolbar1.dll"));
}

}  // namespace
}  // namespace vt
