// The file calls of the seam, checked as an oracle: the same source runs
// against the stand-in and, cross-built, against Windows (Wine), so every
// expectation here is Windows' own behaviour. Out-buffers are filled with
// poison first, last errors are poisoned before each call, and failures
// print what came back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "os/files.h"
#include "support/links.h"
#include "support/scratch.h"
#include "support/text.h"
#include "support/wine.h"

namespace vt {
namespace {

using os::DWORD;
using os::HANDLE;
using os::INVALID_HANDLE_VALUE;

constexpr DWORD kPoisonError = 0xDEADBEEF;
constexpr char16_t kPoisonUnit = 0x5555;

using vt::test::Show;

std::string Show(const char16_t* text) {
  return text == nullptr ? "(null)" : Show(std::u16string(text));
}

std::u16string UpToNull(const char16_t* units, std::size_t max) {
  std::size_t length = 0;
  while (length < max && units[length] != 0) {
    ++length;
  }
  return std::u16string(units, length);
}

// "stem" plus a letter for the n-th case, and ".bin".
std::u16string Numbered(const std::u16string& stem, int n) {
  std::u16string name = stem;
  name.push_back(static_cast<char16_t>(u'a' + n));
  name.append(u".bin");
  return name;
}

class OsFiles : public ::testing::Test {
 protected:
  std::u16string At(const std::u16string& name) const { return dir + name; }

  // Creates or replaces a file holding `size` bytes.
  void MakeFile(const std::u16string& path, DWORD size) {
    HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS,
                                  os::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Show(path) << ": error " << os::GetLastError();
    std::string bytes(size, 'x');
    DWORD written = 0;
    EXPECT_TRUE(os::WriteFile(file, bytes.data(), size, &written, nullptr));
    EXPECT_EQ(written, size);
    EXPECT_TRUE(os::CloseHandle(file));
  }

  void MakeFolder(const std::u16string& path) {
    ASSERT_TRUE(os::CreateDirectoryW(path.c_str(), nullptr))
        << Show(path) << ": error " << os::GetLastError();
  }

  // The size FindFirstFileW reports, or -1 when the file is not there.
  long long SizeOf(const std::u16string& path) {
    os::WIN32_FIND_DATAW data;
    HANDLE find = os::FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
      return -1;
    }
    os::FindClose(find);
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }

  DWORD Attributes(const std::u16string& path) { return os::GetFileAttributesW(path.c_str()); }

  // The names a search returns, in its order, and its last error.
  std::vector<std::u16string> Find(const std::u16string& pattern, DWORD* error = nullptr) {
    std::vector<std::u16string> names;
    os::WIN32_FIND_DATAW data;
    os::SetLastError(kPoisonError);
    HANDLE find = os::FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
      if (error != nullptr) {
        *error = os::GetLastError();
      }
      return names;
    }
    do {
      names.push_back(UpToNull(data.cFileName, os::MAX_PATH));
    } while (os::FindNextFileW(find, &data));
    if (error != nullptr) {
      *error = os::GetLastError();
    }
    EXPECT_TRUE(os::FindClose(find));
    return names;
  }

  test::Scratch scratch;
  std::u16string dir = scratch.Folder() + u"\\";
};

// ---- Attributes ----

TEST_F(OsFiles, NewFileIsMarkedForBackup) {
  MakeFile(At(u"new.txt"), 3);
  EXPECT_EQ(Attributes(At(u"new.txt")), os::FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(Attributes(scratch.Folder()), os::FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(OsFiles, AttributesReadBackAsSet) {
  using os::FILE_ATTRIBUTE_ARCHIVE;
  using os::FILE_ATTRIBUTE_HIDDEN;
  using os::FILE_ATTRIBUTE_READONLY;
  using os::FILE_ATTRIBUTE_SYSTEM;
  const std::u16string path = At(u"f.dll");
  MakeFile(path, 1);
  const DWORD rows[] = {
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
      FILE_ATTRIBUTE_ARCHIVE,
  };
  for (DWORD wanted : rows) {
    EXPECT_TRUE(os::SetFileAttributesW(path.c_str(), wanted)) << "error " << os::GetLastError();
    EXPECT_EQ(Attributes(path), wanted) << "after setting " << wanted;
  }
  // Setting read-only and clearing it again keeps the other bits.
  ASSERT_TRUE(os::SetFileAttributesW(
      path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(os::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(Attributes(path), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  // The folder bit cannot be given to a file.
  ASSERT_TRUE(
      os::SetFileAttributesW(path.c_str(), os::FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(Attributes(path), FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(OsFiles, NoAttributeLeftReadsAsNormal) {
  const std::u16string path = At(u"plain.txt");
  MakeFile(path, 1);
  for (DWORD set : {os::FILE_ATTRIBUTE_NORMAL, DWORD{0}}) {
    ASSERT_TRUE(os::SetFileAttributesW(path.c_str(), set));
    DWORD attributes = Attributes(path);
    if (test::RunningOnWine()) {
      // Wine reports every file as ARCHIVE and cannot clear that bit.
      EXPECT_EQ(attributes, os::FILE_ATTRIBUTE_ARCHIVE) << "after setting " << set;
    } else {
      EXPECT_EQ(attributes, os::FILE_ATTRIBUTE_NORMAL) << "after setting " << set;
    }
  }
}

TEST_F(OsFiles, MissingPathsTellFileFromFolder) {
  MakeFile(At(u"file.txt"), 1);
  struct Row {
    const char16_t* name;
    DWORD error;
  };
  const Row rows[] = {
      {u"missing.txt", os::ERROR_FILE_NOT_FOUND},
      {u"missing\\x.txt", os::ERROR_PATH_NOT_FOUND},
      {u"missing\\deeper\\x.txt", os::ERROR_PATH_NOT_FOUND},
      {u"file.txt\\x.txt", os::ERROR_PATH_NOT_FOUND},
  };
  for (const Row& row : rows) {
    const std::u16string path = At(row.name);
    os::SetLastError(kPoisonError);
    EXPECT_EQ(Attributes(path), os::INVALID_FILE_ATTRIBUTES) << Show(path);
    EXPECT_EQ(os::GetLastError(), row.error) << "GetFileAttributesW " << Show(path);
    os::SetLastError(kPoisonError);
    EXPECT_FALSE(os::DeleteFileW(path.c_str())) << Show(path);
    EXPECT_EQ(os::GetLastError(), row.error) << "DeleteFileW " << Show(path);
    os::SetLastError(kPoisonError);
    EXPECT_FALSE(os::SetFileAttributesW(path.c_str(), os::FILE_ATTRIBUTE_NORMAL)) << Show(path);
    os::SetLastError(kPoisonError);
    HANDLE file =
        os::CreateFileW(path.c_str(), os::GENERIC_READ, 0, nullptr, os::OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << Show(path);
    EXPECT_EQ(os::GetLastError(), row.error) << "CreateFileW " << Show(path);
  }
}

// ---- Names and case ----

TEST_F(OsFiles, NamesIgnoreCaseAndKeepTheirSpelling) {
  MakeFile(At(u"MixedCase.Txt"), 4);
  const std::u16string spellings[] = {
      At(u"MixedCase.Txt"),
      At(u"MIXEDCASE.TXT"),
      At(u"mixedcase.txt"),
  };
  for (const std::u16string& path : spellings) {
    EXPECT_EQ(Attributes(path), os::FILE_ATTRIBUTE_ARCHIVE) << Show(path);
    EXPECT_EQ(SizeOf(path), 4) << Show(path);
  }
  // Forward slashes separate too.
  std::u16string slashed = At(u"mixedCASE.txt");
  std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
  EXPECT_EQ(Attributes(slashed), os::FILE_ATTRIBUTE_ARCHIVE) << Show(slashed);

  // Replacing the file through another spelling keeps the stored name.
  os::SetLastError(kPoisonError);
  HANDLE file = os::CreateFileW(At(u"MIXEDCASE.TXT").c_str(), os::GENERIC_WRITE, 0, nullptr,
                                os::CREATE_ALWAYS, os::FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_ALREADY_EXISTS));
  os::CloseHandle(file);
  std::vector<std::u16string> names = Find(At(u"m*"));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(Show(names[0]), "MixedCase.Txt");
  EXPECT_EQ(SizeOf(At(u"mixedcase.txt")), 0);

  // A folder of that name, in any case, is taken.
  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::CreateDirectoryW(At(u"mixedCase.TXT").c_str(), nullptr));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_ALREADY_EXISTS));
}

// ---- Searching ----

class OsFilesFind : public OsFiles {
 protected:
  void SetUp() override {
    MakeFile(At(u"VANTORTOOLBAR1.DLL"), 1);
    MakeFile(At(u"VantorToolbar2.dll"), 2);
    MakeFile(At(u"brand.dll"), 3);
    MakeFile(At(u"vantordict1.dat"), 4);
    MakeFile(At(u"a.txt"), 5);
    MakeFile(At(u"ab.txt"), 6);
    MakeFolder(At(u"VantorToolbar3.dll"));
    MakeFolder(At(u"sub"));
  }
};

TEST_F(OsFilesFind, WildcardsMatchWithoutRegardToCase) {
  struct Row {
    const char16_t* pattern;
    std::vector<std::u16string> names;  // in any order
  };
  const std::vector<std::u16string> everything = {u".",
                                                  u"..",
                                                  u"VANTORTOOLBAR1.DLL",
                                                  u"VantorToolbar2.dll",
                                                  u"VantorToolbar3.dll",
                                                  u"a.txt",
                                                  u"ab.txt",
                                                  u"brand.dll",
                                                  u"sub",
                                                  u"vantordict1.dat"};
  const std::vector<Row> rows = {
      {u"VantorToolbar*.dll",
       {u"VANTORTOOLBAR1.DLL", u"VantorToolbar2.dll", u"VantorToolbar3.dll"}},
      {u"vantortoolbar?.DLL",
       {u"VANTORTOOLBAR1.DLL", u"VantorToolbar2.dll", u"VantorToolbar3.dll"}},
      {u"*.dll",
       {u"VANTORTOOLBAR1.DLL", u"VantorToolbar2.dll", u"VantorToolbar3.dll", u"brand.dll"}},
      {u"*.DAT", {u"vantordict1.dat"}},
      {u"?.txt", {u"a.txt"}},
      {u"a?.txt", {u"ab.txt"}},
      {u"*1.d*", {u"VANTORTOOLBAR1.DLL", u"vantordict1.dat"}},
      {u"A.TXT", {u"a.txt"}},
      {u"SUB", {u"sub"}},
      {u"*", everything},
      {u"*.*", everything},
  };
  for (const Row& row : rows) {
    DWORD error = 0;
    std::vector<std::u16string> got = Find(At(row.pattern), &error);
    std::vector<std::u16string> want = row.names;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    std::string shown;
    for (const std::u16string& name : got) {
      shown += ' ';
      shown += Show(name);
    }
    EXPECT_EQ(got, want) << Show(row.pattern) << " found:" << shown;
    EXPECT_EQ(error, static_cast<DWORD>(os::ERROR_NO_MORE_FILES)) << Show(row.pattern);
  }
}

TEST_F(OsFilesFind, FolderItselfAndParentComeFirst) {
  std::vector<std::u16string> all = Find(At(u"*"));
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(Show(all[0]), ".");
  EXPECT_EQ(Show(all[1]), "..");
  std::vector<std::u16string> empty = Find(At(u"sub\\*"));
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_EQ(Show(empty[0]), ".");
  EXPECT_EQ(Show(empty[1]), "..");
}

TEST_F(OsFilesFind, FindDataCarriesAttributesAndSizes) {
  struct Row {
    const char16_t* name;
    DWORD attributes;
    DWORD size;
  };
  const Row rows[] = {
      {u"VantorToolbar2.dll", os::FILE_ATTRIBUTE_ARCHIVE, 2},
      {u"VANTORTOOLBAR1.DLL", os::FILE_ATTRIBUTE_ARCHIVE, 1},
      {u"VantorToolbar3.dll", os::FILE_ATTRIBUTE_DIRECTORY, 0},
      {u"sub", os::FILE_ATTRIBUTE_DIRECTORY, 0},
  };
  for (const Row& row : rows) {
    os::WIN32_FIND_DATAW data;
    std::memset(&data, 0x55, sizeof data);
    HANDLE find = os::FindFirstFileW(At(row.name).c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE) << Show(row.name) << ": error " << os::GetLastError();
    std::u16string name = UpToNull(data.cFileName, os::MAX_PATH);
    EXPECT_EQ(Show(name), Show(row.name));
    EXPECT_EQ(data.dwFileAttributes, row.attributes) << Show(row.name);
    EXPECT_EQ(data.nFileSizeLow, row.size) << Show(row.name);
    EXPECT_EQ(data.nFileSizeHigh, 0u) << Show(row.name);
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0x55555555u) << Show(row.name);
    EXPECT_TRUE(os::FindClose(find));
  }
}

TEST_F(OsFilesFind, SearchFailuresAndTheEnd) {
  DWORD error = 0;
  EXPECT_TRUE(Find(At(u"nothing*"), &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(os::ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(Find(At(u"missing\\*"), &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(os::ERROR_PATH_NOT_FOUND));

  os::WIN32_FIND_DATAW data;
  HANDLE find = os::FindFirstFileW(At(u"brand.dll").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  for (int again = 0; again < 2; ++again) {
    os::SetLastError(kPoisonError);
    EXPECT_FALSE(os::FindNextFileW(find, &data));
    EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_NO_MORE_FILES));
  }
  EXPECT_TRUE(os::FindClose(find));

  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::FindNextFileW(INVALID_HANDLE_VALUE, &data));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_INVALID_HANDLE));
  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::FindClose(INVALID_HANDLE_VALUE));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_INVALID_HANDLE));
}

// ---- Opening and writing ----

TEST_F(OsFiles, CreateFileDispositions) {
  struct Row {
    const char* what;
    DWORD creation;
    bool exists;
    bool opens;
    DWORD error;
    long long sizeAfter;  // the old file holds 7 bytes; -1: no file
  };
  const Row rows[] = {
      {"CREATE_NEW, new", os::CREATE_NEW, false, true, os::ERROR_SUCCESS, 0},
      {"CREATE_NEW, existing", os::CREATE_NEW, true, false, os::ERROR_FILE_EXISTS, 7},
      {"CREATE_ALWAYS, new", os::CREATE_ALWAYS, false, true, os::ERROR_SUCCESS, 0},
      {"CREATE_ALWAYS, existing", os::CREATE_ALWAYS, true, true, os::ERROR_ALREADY_EXISTS, 0},
      {"OPEN_EXISTING, new", os::OPEN_EXISTING, false, false, os::ERROR_FILE_NOT_FOUND, -1},
      {"OPEN_EXISTING, existing", os::OPEN_EXISTING, true, true, os::ERROR_SUCCESS, 7},
      {"OPEN_ALWAYS, new", os::OPEN_ALWAYS, false, true, os::ERROR_SUCCESS, 0},
      {"OPEN_ALWAYS, existing", os::OPEN_ALWAYS, true, true, os::ERROR_ALREADY_EXISTS, 7},
      {"TRUNCATE_EXISTING, new", os::TRUNCATE_EXISTING, false, false, os::ERROR_FILE_NOT_FOUND, -1},
      {"TRUNCATE_EXISTING, existing", os::TRUNCATE_EXISTING, true, true, os::ERROR_SUCCESS, 0},
  };
  int n = 0;
  for (const Row& row : rows) {
    const std::u16string path = At(Numbered(u"disposition", n++));
    if (row.exists) {
      MakeFile(path, 7);
    }
    os::SetLastError(kPoisonError);
    HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_WRITE, 0, nullptr, row.creation,
                                  os::FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = os::GetLastError();
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, row.opens) << row.what;
    EXPECT_EQ(error, row.error) << row.what;
    if (file != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(os::CloseHandle(file)) << row.what;
    }
    EXPECT_EQ(SizeOf(path), row.sizeAfter) << row.what;
  }
}

TEST_F(OsFiles, CreateFileRefusals) {
  MakeFolder(At(u"folder"));
  struct Row {
    const char* what;
    const char16_t* name;
    DWORD creation;
    DWORD error;
  };
  const Row rows[] = {
      {"missing folder", u"missing\\x.bin", os::CREATE_ALWAYS, os::ERROR_PATH_NOT_FOUND},
      {"missing folder, open", u"missing\\x.bin", os::OPEN_EXISTING, os::ERROR_PATH_NOT_FOUND},
      {"a folder", u"folder", os::OPEN_EXISTING, os::ERROR_ACCESS_DENIED},
      {"over a folder", u"folder", os::CREATE_ALWAYS, os::ERROR_ACCESS_DENIED},
      {"new over a folder", u"folder", os::CREATE_NEW, os::ERROR_FILE_EXISTS},
      {"disposition 0", u"x.bin", 0, os::ERROR_INVALID_PARAMETER},
      {"disposition 6", u"x.bin", 6, os::ERROR_INVALID_PARAMETER},
      {"wildcard in the name", u"x*.bin", os::CREATE_ALWAYS, os::ERROR_INVALID_NAME},
  };
  for (const Row& row : rows) {
    os::SetLastError(kPoisonError);
    HANDLE file = os::CreateFileW(At(row.name).c_str(), os::GENERIC_WRITE, 0, nullptr, row.creation,
                                  os::FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << row.what;
    EXPECT_EQ(os::GetLastError(), row.error) << row.what;
  }
  EXPECT_EQ(SizeOf(At(u"x.bin")), -1);
}

TEST_F(OsFiles, NewReadOnlyFileIsWrittenThroughItsHandle) {
  const std::u16string path = At(u"ro.bin");
  HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_WRITE, 0, nullptr, os::CREATE_NEW,
                                os::FILE_ATTRIBUTE_READONLY | os::FILE_ATTRIBUTE_HIDDEN, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << os::GetLastError();
  DWORD written = 0;
  EXPECT_TRUE(os::WriteFile(file, "abcd", 4, &written, nullptr)) << "error " << os::GetLastError();
  EXPECT_EQ(written, 4u);
  EXPECT_TRUE(os::CloseHandle(file));
  EXPECT_EQ(Attributes(path),
            os::FILE_ATTRIBUTE_READONLY | os::FILE_ATTRIBUTE_HIDDEN | os::FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(SizeOf(path), 4);
}

TEST_F(OsFiles, WriteFileCountsAndRefuses) {
  const std::u16string path = At(u"w.bin");
  HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS,
                                os::FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 77;
  EXPECT_TRUE(os::WriteFile(file, "hello", 5, &written, nullptr));
  EXPECT_EQ(written, 5u);
  written = 77;
  EXPECT_TRUE(os::WriteFile(file, "!!", 2, &written, nullptr));
  EXPECT_EQ(written, 2u);
  written = 77;
  EXPECT_TRUE(os::WriteFile(file, "", 0, &written, nullptr));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(os::CloseHandle(file));
  EXPECT_EQ(SizeOf(path), 7);

  // Through a handle opened for reading only.
  file = os::CreateFileW(path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, nullptr,
                         os::OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  written = 77;
  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::WriteFile(file, "x", 1, &written, nullptr));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_ACCESS_DENIED));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(os::CloseHandle(file));

  // Through handles that are not (or no longer) open.
  for (HANDLE bad : {file, static_cast<HANDLE>(nullptr)}) {
    written = 77;
    os::SetLastError(kPoisonError);
    EXPECT_FALSE(os::WriteFile(bad, "x", 1, &written, nullptr));
    EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_INVALID_HANDLE));
    EXPECT_EQ(written, 0u);
    os::SetLastError(kPoisonError);
    EXPECT_FALSE(os::CloseHandle(bad));
    EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_INVALID_HANDLE));
  }
  EXPECT_EQ(SizeOf(path), 7);
}

TEST_F(OsFiles, SetFilePointerMovesAndReportsThePosition) {
  const std::u16string path = At(u"p.bin");
  MakeFile(path, 7);
  HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_READ | os::GENERIC_WRITE, 0, nullptr,
                                os::OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  struct Row {
    const char* what;
    os::LONG distance;
    DWORD method;
    DWORD position;
  };
  const Row rows[] = {
      {"the end", 0, os::FILE_END, 7},
      {"from the start", 2, os::FILE_BEGIN, 2},
      {"back by one", -1, os::FILE_CURRENT, 1},
      {"past the end", 3, os::FILE_END, 10},
      {"back from the end", -7, os::FILE_END, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(os::SetFilePointer(file, row.distance, nullptr, row.method), row.position)
        << row.what;
  }
  os::LONG high = 0;
  EXPECT_EQ(os::SetFilePointer(file, 5, &high, os::FILE_BEGIN), 5u);
  EXPECT_EQ(high, 0);

  struct Refusal {
    const char* what;
    HANDLE handle;
    os::LONG distance;
    DWORD method;
    DWORD error;
  };
  const Refusal refusals[] = {
      {"before the start", file, -8, os::FILE_END, 131},  // ERROR_NEGATIVE_SEEK
      {"no such method", file, 0, 3, os::ERROR_INVALID_PARAMETER},
      {"no handle", nullptr, 0, os::FILE_BEGIN, os::ERROR_INVALID_HANDLE},
  };
  for (const Refusal& row : refusals) {
    os::SetLastError(kPoisonError);
    EXPECT_EQ(os::SetFilePointer(row.handle, row.distance, nullptr, row.method),
              os::INVALID_SET_FILE_POINTER)
        << row.what;
    EXPECT_EQ(os::GetLastError(), row.error) << row.what;
  }
  // A refused move leaves the position where it was.
  EXPECT_EQ(os::SetFilePointer(file, 0, nullptr, os::FILE_CURRENT), 5u);
  EXPECT_TRUE(os::CloseHandle(file));
}

TEST_F(OsFiles, AppendOnlyHandlesWriteAtTheEnd) {
  const std::u16string path = At(u"a.log");
  MakeFile(path, 3);
  const DWORD share = os::FILE_SHARE_READ | os::FILE_SHARE_WRITE;
  HANDLE first = os::CreateFileW(path.c_str(), os::FILE_APPEND_DATA, share, nullptr,
                                 os::OPEN_ALWAYS, 0, nullptr);
  HANDLE second = os::CreateFileW(path.c_str(), os::FILE_APPEND_DATA, share, nullptr,
                                  os::OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  // Each write lands after the other's, whatever the handle's position.
  EXPECT_TRUE(os::WriteFile(first, "ab", 2, &written, nullptr));
  EXPECT_TRUE(os::WriteFile(second, "cd", 2, &written, nullptr));
  EXPECT_EQ(os::SetFilePointer(first, 0, nullptr, os::FILE_BEGIN), 0u);
  EXPECT_TRUE(os::WriteFile(first, "ef", 2, &written, nullptr));
  EXPECT_EQ(os::SetFilePointer(second, 0, nullptr, os::FILE_END), 9u);
  EXPECT_TRUE(os::CloseHandle(first));
  EXPECT_TRUE(os::CloseHandle(second));

  HANDLE file =
      os::CreateFileW(path.c_str(), os::GENERIC_READ, 0, nullptr, os::OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char bytes[16] = {};
  DWORD read = 0;
  EXPECT_TRUE(os::ReadFile(file, bytes, sizeof bytes, &read, nullptr));
  EXPECT_EQ(std::string(bytes, read), "xxxabcdef");
  EXPECT_TRUE(os::CloseHandle(file));
}

TEST_F(OsFiles, MoveFileRenamesAndReplacesOnlyWhenAsked) {
  MakeFolder(At(u"folder"));
  MakeFile(At(u"ro.bin"), 2);
  ASSERT_TRUE(os::SetFileAttributesW(At(u"ro.bin").c_str(), os::FILE_ATTRIBUTE_READONLY));
  struct Row {
    const char* what;
    const char16_t* to;
    DWORD flags;
    DWORD error;  // ERROR_SUCCESS: moved
  };
  const Row rows[] = {
      {"missing folder", u"missing\\x.bin", os::MOVEFILE_REPLACE_EXISTING,
       os::ERROR_PATH_NOT_FOUND},
      {"existing file kept", u"ro.bin", 0, os::ERROR_ALREADY_EXISTS},
      {"read-only file kept", u"ro.bin", os::MOVEFILE_REPLACE_EXISTING, os::ERROR_ACCESS_DENIED},
      {"folder kept", u"folder", os::MOVEFILE_REPLACE_EXISTING, os::ERROR_ACCESS_DENIED},
      {"new name", u"new.bin", 0, os::ERROR_SUCCESS},
  };
  int n = 0;
  for (const Row& row : rows) {
    if (test::RunningOnWine() && row.to == std::u16string_view(u"ro.bin") && row.flags != 0) {
      // Wine replaces a read-only file; Windows refuses with ERROR_ACCESS_DENIED.
      continue;
    }
    const std::u16string from = At(Numbered(u"move", n++));
    MakeFile(from, 5);
    os::SetLastError(kPoisonError);
    const bool moved = os::MoveFileExW(from.c_str(), At(row.to).c_str(), row.flags) != 0;
    EXPECT_EQ(moved, row.error == os::ERROR_SUCCESS) << row.what;
    if (!moved) {
      EXPECT_EQ(os::GetLastError(), row.error) << row.what;
    }
    EXPECT_EQ(SizeOf(from), moved ? -1 : 5) << row.what;
  }
  EXPECT_EQ(SizeOf(At(u"ro.bin")), 2);
  EXPECT_EQ(SizeOf(At(u"new.bin")), 5);

  // Replacing, and moving a read-only file, which keeps its attribute.
  MakeFile(At(u"old.bin"), 9);
  EXPECT_TRUE(os::MoveFileExW(At(u"new.bin").c_str(), At(u"old.bin").c_str(),
                              os::MOVEFILE_REPLACE_EXISTING))
      << "error " << os::GetLastError();
  EXPECT_EQ(SizeOf(At(u"old.bin")), 5);
  EXPECT_EQ(SizeOf(At(u"new.bin")), -1);
  EXPECT_TRUE(os::MoveFileExW(At(u"ro.bin").c_str(), At(u"ro2.bin").c_str(), 0))
      << "error " << os::GetLastError();
  EXPECT_EQ(Attributes(At(u"ro2.bin")) & os::FILE_ATTRIBUTE_READONLY, os::FILE_ATTRIBUTE_READONLY);
  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::MoveFileExW(At(u"nope.bin").c_str(), At(u"x.bin").c_str(), 0));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_FILE_NOT_FOUND));
}

// ---- Files in use by this process ----

TEST_F(OsFiles, ReadFileReadsToTheEndAndRefusesWriteOnlyHandles) {
  const std::u16string path = At(u"r.bin");
  MakeFile(path, 5);
  HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, nullptr,
                                os::OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[8] = {};
  DWORD got = 77;
  EXPECT_TRUE(os::ReadFile(file, buffer, 3, &got, nullptr));
  EXPECT_EQ(got, 3u);
  got = 77;
  EXPECT_TRUE(os::ReadFile(file, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(got, 2u);
  got = 77;
  // At the end: success, nothing read.
  EXPECT_TRUE(os::ReadFile(file, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(os::CloseHandle(file));

  file =
      os::CreateFileW(path.c_str(), os::GENERIC_WRITE, 0, nullptr, os::OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::ReadFile(file, buffer, 1, &got, nullptr));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_ACCESS_DENIED));
  EXPECT_TRUE(os::CloseHandle(file));
}

TEST_F(OsFiles, ShareModesOfOpenHandles) {
  const std::u16string held = At(u"held.dll");
  const std::u16string other = At(u"other.dll");
  MakeFile(held, 5);
  MakeFile(other, 9);
  struct Attempt {
    const char* what;
    bool allowed;
  };
  auto tryAll = [&](const char* holder, DWORD access, DWORD share,
                    const std::vector<Attempt>& expected) {
    HANDLE file =
        os::CreateFileW(held.c_str(), access, share, nullptr, os::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << holder;
    auto open = [](const std::u16string& path, DWORD a, DWORD s, DWORD c) {
      HANDLE h = os::CreateFileW(path.c_str(), a, s, nullptr, c, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        return false;
      }
      os::CloseHandle(h);
      return true;
    };
    const bool results[] = {
        open(held, os::GENERIC_READ, os::FILE_SHARE_READ | os::FILE_SHARE_WRITE, os::OPEN_EXISTING),
        open(held, os::GENERIC_WRITE, os::FILE_SHARE_READ | os::FILE_SHARE_WRITE,
             os::OPEN_EXISTING),
        open(held, 0, os::FILE_SHARE_READ | os::FILE_SHARE_WRITE | os::FILE_SHARE_DELETE,
             os::OPEN_EXISTING),
        open(held, os::GENERIC_WRITE, 0, os::CREATE_ALWAYS),
        os::CopyFileW(held.c_str(), At(u"copy.dll").c_str(), false) != 0,
        os::CopyFileW(other.c_str(), held.c_str(), false) != 0,
    };
    ASSERT_EQ(expected.size(), std::size(results));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      bool allowed = expected[i].allowed;
      if (test::RunningOnWine() && (access & os::GENERIC_WRITE) != 0 &&
          (share & os::FILE_SHARE_READ) != 0 && std::string_view(expected[i].what) == "copy from") {
        // Wine's CopyFileW opens its source sharing writing too; Windows
        // shares reading and deletion only: no thread may have a copy's
        // source open for writing.
        allowed = true;
      }
      EXPECT_EQ(results[i], allowed) << holder << ": " << expected[i].what;
    }
    os::SetLastError(kPoisonError);
    EXPECT_FALSE(os::DeleteFileW(held.c_str())) << holder;
    EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_SHARING_VIOLATION)) << holder;
    EXPECT_TRUE(os::CloseHandle(file));
    EXPECT_EQ(SizeOf(held), 5) << holder;
  };
  tryAll("writer sharing nothing", os::GENERIC_WRITE, 0,
         {{"read", false},
          {"write", false},
          {"attributes only", true},
          {"replace", false},
          {"copy from", false},
          {"copy onto", false}});
  // An extraction in progress: a copy shares no writing with its source.
  tryAll("writer sharing reading", os::GENERIC_WRITE, os::FILE_SHARE_READ,
         {{"read", true},
          {"write", false},
          {"attributes only", true},
          {"replace", false},
          {"copy from", false},
          {"copy onto", false}});
  tryAll("reader sharing reading", os::GENERIC_READ, os::FILE_SHARE_READ,
         {{"read", true},
          {"write", false},
          {"attributes only", true},
          {"replace", false},
          {"copy from", true},
          {"copy onto", false}});

  // Once the handle is gone the file can go.
  os::SetLastError(kPoisonError);
  HANDLE sharing =
      os::CreateFileW(held.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ | os::FILE_SHARE_DELETE,
                      nullptr, os::OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(sharing, INVALID_HANDLE_VALUE);
  // A handle that shares deletion lets the file be deleted.
  EXPECT_TRUE(os::DeleteFileW(held.c_str())) << "error " << os::GetLastError();
  EXPECT_TRUE(os::CloseHandle(sharing));
  EXPECT_EQ(Attributes(held), os::INVALID_FILE_ATTRIBUTES);
}

// ---- Copying and deleting ----

// What a handle says its file is: a plain file, a second name of one (a hard
// link), or a link opened as itself with FILE_FLAG_OPEN_REPARSE_POINT.
TEST_F(OsFiles, FileInformationTellsNamesAndLinks) {
  const std::u16string file = At(u"file.txt"), second = At(u"second.txt"), link = At(u"link.txt");
  MakeFile(file, 7);
  auto info = [](const std::u16string& path, DWORD flags, os::BY_HANDLE_FILE_INFORMATION* out) {
    HANDLE handle = os::CreateFileW(path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, nullptr,
                                    os::OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return false;
    }
    std::memset(out, 0xA5, sizeof *out);
    const bool got = os::GetFileInformationByHandle(handle, out) != 0;
    os::CloseHandle(handle);
    return got;
  };
  os::BY_HANDLE_FILE_INFORMATION plain, again;
  ASSERT_TRUE(info(file, 0, &plain));
  EXPECT_EQ(plain.nNumberOfLinks, 1u);
  EXPECT_EQ(plain.nFileSizeLow, 7u);
  EXPECT_EQ(plain.nFileSizeHigh, 0u);
  EXPECT_EQ(plain.dwFileAttributes & os::FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  // The flag changes nothing for a file that is no link.
  ASSERT_TRUE(info(file, os::FILE_FLAG_OPEN_REPARSE_POINT, &again));
  EXPECT_EQ(again.nNumberOfLinks, 1u);
  EXPECT_EQ(again.dwFileAttributes & os::FILE_ATTRIBUTE_REPARSE_POINT, 0u);

  ASSERT_TRUE(test::MakeHardLink(second, file)) << "error " << os::GetLastError();
  os::BY_HANDLE_FILE_INFORMATION first, other;
  ASSERT_TRUE(info(file, 0, &first));
  ASSERT_TRUE(info(second, os::FILE_FLAG_OPEN_REPARSE_POINT, &other));
  EXPECT_EQ(first.nNumberOfLinks, 2u);
  EXPECT_EQ(other.nNumberOfLinks, 2u);
  EXPECT_EQ(other.nFileIndexLow, first.nFileIndexLow);
  EXPECT_EQ(other.nFileIndexHigh, first.nFileIndexHigh);
  EXPECT_EQ(other.dwVolumeSerialNumber, first.dwVolumeSerialNumber);

  if (!test::MakeSymbolicLink(link, At(u"second.txt"))) {
    GTEST_SKIP() << "no symbolic link could be made here, error " << os::GetLastError();
  }
  if (test::RunningOnWine()) {
    // Wine 8 makes a symbolic link that it opens neither as itself nor as
    // its target (ERROR_FILE_NOT_FOUND both ways).
    GTEST_SKIP() << "Wine opens no symbolic link it made";
  }
  os::BY_HANDLE_FILE_INFORMATION followed, itself;
  ASSERT_TRUE(info(link, 0, &followed));
  EXPECT_EQ(followed.nFileIndexLow, first.nFileIndexLow) << "opened through the link";
  EXPECT_EQ(followed.dwFileAttributes & os::FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  ASSERT_TRUE(info(link, os::FILE_FLAG_OPEN_REPARSE_POINT, &itself))
      << "error " << os::GetLastError();
  EXPECT_NE(itself.dwFileAttributes & os::FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  EXPECT_NE(itself.nFileIndexLow, first.nFileIndexLow) << "the link itself is not its target";
  // A link opened as itself is never opened anew as its target.
  HANDLE created = os::CreateFileW(link.c_str(), os::GENERIC_WRITE, 0, nullptr, os::CREATE_NEW,
                                   os::FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  EXPECT_EQ(created, INVALID_HANDLE_VALUE);
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_FILE_EXISTS));
  EXPECT_EQ(SizeOf(file), 7);
}

TEST_F(OsFiles, CopyFileFailures) {
  MakeFile(At(u"src.bin"), 3);
  MakeFile(At(u"dst.bin"), 8);
  MakeFolder(At(u"folder"));
  struct Row {
    const char* what;
    const char16_t* from;
    const char16_t* to;
    bool failIfExists;
    DWORD error;
  };
  const Row rows[] = {
      {"missing source", u"nope.bin", u"new.bin", false, os::ERROR_FILE_NOT_FOUND},
      {"source in a missing folder", u"nope\\src.bin", u"new.bin", false, os::ERROR_PATH_NOT_FOUND},
      {"target in a missing folder", u"src.bin", u"nope\\new.bin", false, os::ERROR_PATH_NOT_FOUND},
      {"existing target kept", u"src.bin", u"DST.BIN", true, os::ERROR_FILE_EXISTS},
      {"target is a folder", u"src.bin", u"folder", false, os::ERROR_ACCESS_DENIED},
      {"source is a folder", u"folder", u"new.bin", false, os::ERROR_ACCESS_DENIED},
  };
  for (const Row& row : rows) {
    os::SetLastError(kPoisonError);
    EXPECT_FALSE(os::CopyFileW(At(row.from).c_str(), At(row.to).c_str(), row.failIfExists))
        << row.what;
    EXPECT_EQ(os::GetLastError(), row.error) << row.what;
  }
  EXPECT_EQ(SizeOf(At(u"dst.bin")), 8);
  EXPECT_EQ(SizeOf(At(u"new.bin")), -1);
  // Nothing but the files made above is left in the folder.
  std::vector<std::u16string> names = Find(At(u"*"));
  EXPECT_EQ(names.size(), 5u);
}

TEST_F(OsFiles, CopyFileReplacesAndCarriesAttributes) {
  MakeFile(At(u"src.bin"), 3);
  MakeFile(At(u"dst.bin"), 8);
  EXPECT_TRUE(os::CopyFileW(At(u"src.bin").c_str(), At(u"dst.bin").c_str(), false))
      << "error " << os::GetLastError();
  EXPECT_EQ(SizeOf(At(u"dst.bin")), 3);
  EXPECT_TRUE(os::CopyFileW(At(u"src.bin").c_str(), At(u"fresh.bin").c_str(), true))
      << "error " << os::GetLastError();
  EXPECT_EQ(SizeOf(At(u"fresh.bin")), 3);

  const DWORD kinds[] = {
      os::FILE_ATTRIBUTE_READONLY | os::FILE_ATTRIBUTE_ARCHIVE,
      os::FILE_ATTRIBUTE_HIDDEN | os::FILE_ATTRIBUTE_ARCHIVE,
  };
  int n = 0;
  for (DWORD attributes : kinds) {
    const std::u16string from = At(Numbered(u"kind", n));
    const std::u16string to = At(Numbered(u"copy", n++));
    MakeFile(from, 2);
    ASSERT_TRUE(os::SetFileAttributesW(from.c_str(), attributes));
    EXPECT_TRUE(os::CopyFileW(from.c_str(), to.c_str(), true)) << "error " << os::GetLastError();
    EXPECT_EQ(Attributes(to), attributes);
    EXPECT_EQ(SizeOf(to), 2);
  }
}

TEST_F(OsFiles, DeleteFileRefusesReadOnlyFilesAndFolders) {
  const std::u16string path = At(u"VantorToolbar1.dll");
  MakeFile(path, 1);
  ASSERT_TRUE(os::SetFileAttributesW(path.c_str(),
                                     os::FILE_ATTRIBUTE_READONLY | os::FILE_ATTRIBUTE_ARCHIVE));
  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::DeleteFileW(path.c_str()));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_ACCESS_DENIED));
  EXPECT_EQ(SizeOf(path), 1);

  ASSERT_TRUE(os::SetFileAttributesW(path.c_str(), os::FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_TRUE(os::DeleteFileW(path.c_str())) << "error " << os::GetLastError();
  os::SetLastError(kPoisonError);
  EXPECT_EQ(Attributes(path), os::INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_FILE_NOT_FOUND));

  MakeFolder(At(u"folder"));
  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::DeleteFileW(At(u"folder").c_str()));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_ACCESS_DENIED));
  EXPECT_EQ(Attributes(At(u"folder")), os::FILE_ATTRIBUTE_DIRECTORY);
}

// ---- Folders ----

TEST_F(OsFiles, CreateDirectoryMakesOneLevel) {
  MakeFile(At(u"file"), 1);
  struct Row {
    const char* what;
    const char16_t* name;
    bool made;
    DWORD error;
  };
  const Row rows[] = {
      {"new", u"one", true, kPoisonError},
      {"again", u"ONE", false, os::ERROR_ALREADY_EXISTS},
      {"with a trailing backslash", u"two\\", true, kPoisonError},
      {"over a file", u"file", false, os::ERROR_ALREADY_EXISTS},
      {"missing parent", u"three\\four", false, os::ERROR_PATH_NOT_FOUND},
  };
  for (const Row& row : rows) {
    os::SetLastError(kPoisonError);
    EXPECT_EQ(os::CreateDirectoryW(At(row.name).c_str(), nullptr) != 0, row.made) << row.what;
    if (!row.made) {
      EXPECT_EQ(os::GetLastError(), row.error) << row.what;
    }
  }
  EXPECT_EQ(Attributes(At(u"one")), os::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(Attributes(At(u"two")), os::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(Attributes(At(u"three")), os::INVALID_FILE_ATTRIBUTES);
}

TEST_F(OsFiles, ShellCreatesWholeChains) {
  MakeFile(At(u"file"), 1);
  struct Row {
    const char* what;
    std::u16string path;
    int result;
  };
  const Row rows[] = {
      {"a chain", At(u"a\\b\\c"), os::ERROR_SUCCESS},
      {"the chain again", At(u"A\\B\\C"), os::ERROR_ALREADY_EXISTS},
      {"a trailing backslash", At(u"t1\\t2\\"), os::ERROR_SUCCESS},
      {"an existing file", At(u"file"), os::ERROR_ALREADY_EXISTS},
      {"below a file", At(u"file\\x"), os::ERROR_PATH_NOT_FOUND},
      {"a relative path", u"relative\\x", os::ERROR_BAD_PATHNAME},
      {"an empty path", u"", os::ERROR_BAD_PATHNAME},
  };
  for (const Row& row : rows) {
    os::SetLastError(kPoisonError);
    int result = os::SHCreateDirectoryExW(nullptr, row.path.c_str(), nullptr);
    EXPECT_EQ(result, row.result) << row.what;
    if (result != os::ERROR_SUCCESS) {
      EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(row.result)) << row.what;
    }
  }
  EXPECT_EQ(Attributes(At(u"a\\b\\c")), os::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(Attributes(At(u"t1\\t2")), os::FILE_ATTRIBUTE_DIRECTORY);

  EXPECT_EQ(os::SHCreateDirectory(nullptr, At(u"d\\e").c_str()), os::ERROR_SUCCESS);
  EXPECT_EQ(Attributes(At(u"d\\e")), os::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(os::SHCreateDirectory(nullptr, At(u"d\\e").c_str()), os::ERROR_ALREADY_EXISTS);
}

TEST_F(OsFiles, ShellFoldersExist) {
  for (int csidl : {os::CSIDL_COMMON_APPDATA, os::CSIDL_APPDATA, os::CSIDL_PROGRAM_FILES,
                    os::CSIDL_COMMON_APPDATA | os::CSIDL_FLAG_CREATE}) {
    char16_t path[os::MAX_PATH];
    std::fill(std::begin(path), std::end(path), kPoisonUnit);
    EXPECT_EQ(os::SHGetFolderPathW(nullptr, csidl, nullptr, os::SHGFP_TYPE_CURRENT, path), os::S_OK)
        << "csidl " << csidl;
    std::u16string folder = UpToNull(path, os::MAX_PATH);
    ASSERT_GE(folder.size(), 4u) << "csidl " << csidl << ": " << Show(folder);
    EXPECT_EQ(folder.substr(1, 2), u":\\") << Show(folder);
    EXPECT_NE(folder.back(), u'\\') << Show(folder);
    EXPECT_EQ(Attributes(folder), os::FILE_ATTRIBUTE_DIRECTORY) << Show(folder);
  }
  char16_t path[os::MAX_PATH];
  std::fill(std::begin(path), std::end(path), kPoisonUnit);
  EXPECT_EQ(os::SHGetFolderPathW(nullptr, 0x7f, nullptr, os::SHGFP_TYPE_CURRENT, path),
            os::E_INVALIDARG);
  EXPECT_EQ(path[0], 0);
}

// ---- Paths ----

TEST_F(OsFiles, TempPathEndsWithABackslash) {
  char16_t buffer[os::MAX_PATH + 8];
  std::fill(std::begin(buffer), std::end(buffer), kPoisonUnit);
  DWORD length = os::GetTempPathW(os::MAX_PATH, buffer);
  ASSERT_GE(length, 4u);
  ASSERT_LT(length, os::MAX_PATH);
  std::u16string temp(buffer, length);
  EXPECT_EQ(temp.substr(1, 2), u":\\") << Show(temp);
  EXPECT_EQ(temp.back(), u'\\') << Show(temp);
  EXPECT_EQ(buffer[length], 0);
  EXPECT_EQ(Attributes(temp) & os::FILE_ATTRIBUTE_DIRECTORY, os::FILE_ATTRIBUTE_DIRECTORY)
      << Show(temp);

  // Too small: the size needed, the terminating null included, and
  // nothing written past the buffer.
  EXPECT_EQ(os::GetTempPathW(0, nullptr), length + 1);
  for (DWORD size : {length - 1, length}) {
    std::fill(std::begin(buffer), std::end(buffer), kPoisonUnit);
    EXPECT_EQ(os::GetTempPathW(size, buffer), length + 1) << "buffer of " << size;
    EXPECT_EQ(buffer[size], kPoisonUnit) << "buffer of " << size;
  }
  std::fill(std::begin(buffer), std::end(buffer), kPoisonUnit);
  EXPECT_EQ(os::GetTempPathW(length + 1, buffer), length);
  EXPECT_EQ(std::u16string(buffer, length), temp);
  EXPECT_EQ(buffer[length], 0);
  EXPECT_EQ(buffer[length + 1], kPoisonUnit);
}

TEST(OsPathCombine, JoinsAndResolvesLikeShlwapi) {
  struct Row {
    const char16_t* dir;
    const char16_t* file;
    const char16_t* expected;
  };
  const Row rows[] = {
      {u"C:\\a", u"b", u"C:\\a\\b"},
      {u"C:\\a\\", u"b", u"C:\\a\\b"},
      {u"C:", u"b", u"C:\\b"},
      {u"C:\\a", u"b\\c\\", u"C:\\a\\b\\c\\"},
      {u"C:\\a", u"b\\\\c", u"C:\\a\\b\\\\c"},
      {u"C:\\a", u"b/c", u"C:\\a\\b/c"},
      {u"C:\\a", u"\\b", u"C:\\b"},
      {u"C:\\a\\x", u"\\b", u"C:\\b"},
      {u"C:\\a", u"D:\\b", u"D:\\b"},
      {u"C:\\a", u"\\\\srv\\x", u"\\\\srv\\x"},
      {u"\\\\srv\\share", u"x", u"\\\\srv\\share\\x"},
      {u"C:\\a\\b", u"..\\c", u"C:\\a\\c"},
      {u"C:\\a", u".\\b", u"C:\\a\\b"},
      {u"C:\\a", u"b\\..\\c", u"C:\\a\\c"},
      {u"C:\\a\\.", u"b", u"C:\\a\\b"},
      {u"C:\\..\\a", u"b", u"C:\\a\\b"},
      {u"C:\\a\\b\\", u"..", u"C:\\a"},
      {u"C:\\", u"..", u"C:\\"},
      {u"C:\\a", u"..\\..\\..", u"C:\\"},
      {u"C:\\a", u"", u"C:\\a"},
      {u"C:\\a", nullptr, u"C:\\a"},
      {nullptr, u"b", u"b"},
      {u"", u"b", u"b"},
      {u"a", u"b", u"a\\b"},
  };
  for (const Row& row : rows) {
    char16_t dest[os::MAX_PATH + 8];
    std::fill(std::begin(dest), std::end(dest), kPoisonUnit);
    os::SetLastError(kPoisonError);
    char16_t* result = os::PathCombineW(dest, row.dir, row.file);
    std::string label = Show(row.dir) + " + " + Show(row.file);
    EXPECT_EQ(result, dest) << label;
    EXPECT_EQ(Show(UpToNull(dest, os::MAX_PATH)), Show(row.expected)) << label;
    EXPECT_EQ(os::GetLastError(), kPoisonError) << label;
  }
}

TEST(OsPathCombine, FailsWhenTheResultWouldNotFit) {
  char16_t dest[os::MAX_PATH + 8];
  std::fill(std::begin(dest), std::end(dest), kPoisonUnit);
  EXPECT_EQ(os::PathCombineW(dest, nullptr, nullptr), nullptr);
  EXPECT_EQ(dest[0], 0);

  // "C:\" and x up to `total` units, then "\ab": fits while the whole
  // stays below MAX_PATH units.
  for (std::size_t dirLength : {std::size_t{250}, std::size_t{256}, std::size_t{257}}) {
    std::u16string dir(dirLength, u'x');
    dir.replace(0, 3, u"C:\\");
    std::fill(std::begin(dest), std::end(dest), kPoisonUnit);
    char16_t* result = os::PathCombineW(dest, dir.c_str(), u"ab");
    bool fits = dirLength + 3 < os::MAX_PATH;
    EXPECT_EQ(result != nullptr, fits) << "folder of " << dirLength;
    if (fits) {
      EXPECT_EQ(UpToNull(dest, os::MAX_PATH), dir + u"\\ab");
    } else {
      EXPECT_EQ(dest[0], 0) << "folder of " << dirLength;
    }
  }
}

}  // namespace
}  // namespace vt
