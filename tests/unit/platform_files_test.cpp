// Files, folders and paths shared by the installation steps. Runs against
// the stand-in and, cross-built, against Windows.
#include <gtest/gtest.h>

#include <string>

#include "base/module.h"
#include "os/files.h"
#include "platform/files.h"
#include "support/scratch.h"
#include "support/text.h"

namespace vt {
namespace {

using vt::test::Narrow;

class PlatformFiles : public ::testing::Test {
 protected:
  test::Scratch scratch;
  Text folder = scratch.Folder() + u"\\";
};

TEST_F(PlatformFiles, TempFolderEndsWithABackslashAndIsRecreated) {
  Text temp = GetTempFolder();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), u'\\');
  EXPECT_TRUE(FileExists(temp));
}

TEST_F(PlatformFiles, FileExistsForFilesAndFolders) {
  ASSERT_TRUE(WriteBufferToNewFile(folder + u"a.txt", "abc", 3));
  EXPECT_TRUE(FileExists(folder + u"a.txt"));
  EXPECT_TRUE(FileExists(scratch.Folder()));
  EXPECT_FALSE(FileExists(folder + u"missing\\a.txt"));
  EXPECT_FALSE(FileExists(folder + u"b.txt"));
}

TEST_F(PlatformFiles, SetReadOnlyTouchesOnlyTheReadOnlyBit) {
  Text path = folder + u"f.dll";
  ASSERT_TRUE(WriteBufferToNewFile(path, "x", 1));
  EXPECT_FALSE(SetReadOnly(folder + u"missing.dll", false));

  ASSERT_TRUE(
      os::SetFileAttributesW(path.c_str(), os::FILE_ATTRIBUTE_HIDDEN | os::FILE_ATTRIBUTE_ARCHIVE));
  // Nothing to change: true without a write.
  EXPECT_TRUE(SetReadOnly(path, false));
  EXPECT_TRUE(SetReadOnly(path, true));
  EXPECT_EQ(os::GetFileAttributesW(path.c_str()),
            os::FILE_ATTRIBUTE_HIDDEN | os::FILE_ATTRIBUTE_ARCHIVE | os::FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(SetReadOnly(path, false));
  EXPECT_EQ(os::GetFileAttributesW(path.c_str()),
            os::FILE_ATTRIBUTE_HIDDEN | os::FILE_ATTRIBUTE_ARCHIVE);
}

TEST_F(PlatformFiles, CombinePathJoinsWithOneBackslash) {
  struct Case {
    const char16_t* folder;
    const char16_t* name;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"C:\\Data", u"Vantor\\Custom Buttons", u"C:\\Data\\Vantor\\Custom Buttons"},
      {u"C:\\Data\\", u"Vantor\\Custom Buttons", u"C:\\Data\\Vantor\\Custom Buttons"},
      {u"C:\\Data\\Vantor\\Custom Buttons", u"S_X.XML",
       u"C:\\Data\\Vantor\\Custom Buttons\\S_X.XML"},
      {u"C:\\Data\\sub", u"..\\x.txt", u"C:\\Data\\x.txt"},
      {u"C:\\Data", u".\\x.txt", u"C:\\Data\\x.txt"},
      {u"C:\\Data", u"D:\\other\\x.txt", u"D:\\other\\x.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(CombinePath(c.folder, c.name) == c.expected)
        << Narrow(c.folder) << " + " << Narrow(c.name) << " gave "
        << Narrow(CombinePath(c.folder, c.name));
  }
}

TEST_F(PlatformFiles, WriteBufferToNewFileReplacesAndNeedsTheFolder) {
  Text path = folder + u"w.bin";
  ASSERT_TRUE(WriteBufferToNewFile(path, "long contents", 13));
  ASSERT_TRUE(WriteBufferToNewFile(path, "short", 5));
  os::WIN32_FIND_DATAW data{};
  os::HANDLE find = os::FindFirstFileW(path.c_str(), &data);
  ASSERT_NE(find, os::INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  os::FindClose(find);
  EXPECT_FALSE(WriteBufferToNewFile(folder + u"no\\such\\folder\\w.bin", "x", 1));
}

TEST_F(PlatformFiles, ResourceBytesOfTheProgram) {
  os::DWORD size = 99;
  const os::BYTE* bytes = LoadResourceBytes(OwnModule(), u"VERS", os::RT_STRING, &size);
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(size, 17u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size),
            std::string("4.0.513.2948-big\0", 17));
  size = 99;
  EXPECT_EQ(LoadResourceBytes(OwnModule(), u"NOSUCH", os::RT_STRING, &size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST_F(PlatformFiles, ShellFolderIsCreatedOnRequest) {
  Text common = GetShellFolderPath(os::CSIDL_COMMON_APPDATA | os::CSIDL_FLAG_CREATE);
  ASSERT_FALSE(common.empty());
  EXPECT_NE(common.back(), u'\\');
  EXPECT_TRUE(FileExists(common));
}

}  // namespace
}  // namespace vt
