// Payload extraction: resources of the program written to temporary files
// that go again with their owner. Runs against the stand-in and, cross-built,
// against Windows.
#include "install/temp_resource_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/module.h"
#include "os/files.h"
#include "os/resources.h"
#include "platform/files.h"
#include "support/listing.h"
#include "support/scratch.h"
#include "support/text.h"

namespace vt {
namespace {

using vt::test::ListedSize;
using vt::test::Narrow;

class TempResource : public ::testing::Test {
 protected:
  test::Scratch scratch;
  Text folder = scratch.Folder() + u"\\";
  // The toolbar library every build carries.
  os::DWORD librarySize = ResourceSize(210, u"DLL");
};

TEST_F(TempResource, ResourceSizeIsZeroForMissingAndEmptyResources) {
  EXPECT_GT(librarySize, 0u);
  EXPECT_EQ(ResourceSize(4242, u"DLL"), 0u);
  EXPECT_EQ(ResourceSize(210, u"NOSUCHTYPE"), 0u);
  EXPECT_EQ(ResourceSize(302, u"TESTDATA"), 0u);
}

TEST_F(TempResource, EmptyFolderMeansTheTemporaryFolderAndTheFileGoesWithItsOwner) {
  Text path;
  {
    TempResourceFile file;
    EXPECT_TRUE(file.Folder().empty());
    EXPECT_TRUE(file.Path().empty());
    ASSERT_EQ(file.Extract(Text(), 210, u"DLL", u"vantorbar.dll"), 1);
    EXPECT_EQ(Narrow(file.Folder()), Narrow(GetTempFolder()));
    EXPECT_EQ(Narrow(file.Path()), Narrow(GetTempFolder() + u"vantorbar.dll"));
    EXPECT_EQ(ListedSize(file.Path()), librarySize);
    path = file.Path();
  }
  EXPECT_FALSE(FileExists(path));
}

TEST_F(TempResource, AnOldFileOfTheSameNameIsReplaced) {
  // Longer than the resource, so a file that was not truncated shows.
  std::vector<char> old(librarySize + 100, 'x');
  ASSERT_TRUE(WriteBufferToNewFile(folder + u"vantorbar.dll", old.data(),
                                   static_cast<os::DWORD>(old.size())));
  TempResourceFile file;
  ASSERT_EQ(file.Extract(folder, 210, u"DLL", u"vantorbar.dll"), 1);
  EXPECT_EQ(Narrow(file.Folder()), Narrow(folder));
  EXPECT_EQ(ListedSize(folder + u"vantorbar.dll"), librarySize);
}

TEST_F(TempResource, AMissingOrEmptyResourceWritesAndDeletesNothing) {
  struct Case {
    os::WORD id;
    const char16_t* type;
  };
  const Case cases[] = {{4242, u"DLL"}, {210, u"NOSUCHTYPE"}, {302, u"TESTDATA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.type) + " " + std::to_string(c.id));
    Text bystander = folder + u"payload.bin";
    ASSERT_TRUE(WriteBufferToNewFile(bystander, "keep", 4));
    {
      TempResourceFile file;
      EXPECT_EQ(file.Extract(folder, c.id, c.type, u"payload.bin"), 0);
    }
    // A missing resource leaves no path, so the earlier file stays; an empty
    // one is refused before the file is created.
    EXPECT_EQ(ListedSize(bystander), c.id == 302 ? -1 : 4);
    os::DeleteFileW(bystander.c_str());
  }
}

TEST_F(TempResource, AFileThatCannotBeCreatedFailsTheExtraction) {
  TempResourceFile intoMissingFolder;
  EXPECT_EQ(intoMissingFolder.Extract(folder + u"missing\\", 210, u"DLL", u"vantorbar.dll"), 0);

  // A folder in the file's place cannot be replaced, nor deleted as a file.
  const Text inTheWay = folder + u"vantorbar.dll";
  ASSERT_TRUE(os::CreateDirectoryW(inTheWay.c_str(), nullptr));
  {
    TempResourceFile file;
    EXPECT_EQ(file.Extract(folder, 210, u"DLL", u"vantorbar.dll"), 0);
  }
  EXPECT_EQ(os::GetFileAttributesW(inTheWay.c_str()), os::FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(TempResource, WriteResourceToFileRefusesNoResourceAndAnEmptyOne) {
  EXPECT_EQ(WriteResourceToFile(nullptr, folder + u"a.bin"), os::E_FAIL);
  os::HRSRC empty = os::FindResourceW(OwnModule(), os::MakeIntResource(302), u"TESTDATA");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(WriteResourceToFile(empty, folder + u"a.bin"), os::E_FAIL);
  EXPECT_FALSE(FileExists(folder + u"a.bin"));

  os::HRSRC library = os::FindResourceW(OwnModule(), os::MakeIntResource(210), u"DLL");
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(WriteResourceToFile(library, folder + u"a.bin"), os::S_OK);
  EXPECT_EQ(ListedSize(folder + u"a.bin"), librarySize);
}

}  // namespace
}  // namespace vt
