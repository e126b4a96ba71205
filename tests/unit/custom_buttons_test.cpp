// Custom buttons written from the program's resources into the shared
// folder. Runs against the stand-in and, cross-built, against Windows.
#include "install/custom_buttons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/module.h"
#include "install/protected_folder.h"
#include "os/files.h"
#include "os/security.h"
#include "platform/files.h"
#include "support/listing.h"
#include "support/scratch.h"
#include "support/text.h"
#include "support/wine.h"

namespace vt {
namespace {

using vt::test::ListedSize;
using vt::test::Narrow;

long long ResourceBytes(const char16_t* name, const char16_t* type) {
  os::DWORD size = 0;
  LoadResourceBytes(OwnModule(), name, type, &size);
  return size;
}

class CustomButtons : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }

  // The shared folder outlives a test on Windows; take our files out of it.
  void Clear() {
    for (const char16_t* name : {u"UNITBUTTON.XML", u"ALPHA.XML", u"BETA.XML"}) {
      Text path = buttons + name;
      SetReadOnly(path, false);
      os::DeleteFileW(path.c_str());
    }
  }

  void LayOld(const Text& name, bool readOnly) {
    std::string old(500, 'o');
    ASSERT_TRUE(os::CreateDirectoryW((common + u"\\Vantor").c_str(), nullptr) ||
                FileExists(common + u"\\Vantor"));
    ASSERT_TRUE(os::CreateDirectoryW(folder.c_str(), nullptr) || FileExists(folder));
    ASSERT_TRUE(WriteBufferToNewFile(buttons + name, old.data(), 500));
    if (readOnly) {
      ASSERT_TRUE(SetReadOnly(buttons + name, true));
    }
  }

  test::Scratch scratch;
  Text common = GetShellFolderPath(os::CSIDL_COMMON_APPDATA | os::CSIDL_FLAG_CREATE);
  Text folder = common + u"\\Vantor\\Custom Buttons";
  Text buttons = folder + u"\\";
  const long long unitSize = ResourceBytes(u"UNITBUTTON.XML", u"CUSTOMBUTTON");
  const long long alphaSize = ResourceBytes(u"ALPHA.XML", u"TESTBUTTONS");
  const long long betaSize = ResourceBytes(u"BETA.XML", u"TESTBUTTONS");
};

TEST_F(CustomButtons, PathLiesInTheSharedFolderWhichItCreates) {
  ASSERT_FALSE(common.empty());
  EXPECT_EQ(Narrow(CustomButtonPath(u"S_X.XML")), Narrow(buttons + u"S_X.XML"));
  EXPECT_TRUE(FileExists(folder));
}

// The descriptor a folder has, as the system gives it back.
std::vector<os::BYTE> FolderDescriptor(const Text& folder) {
  std::vector<os::BYTE> bytes(4096, 0xCC);
  os::DWORD needed = 0;
  EXPECT_TRUE(os::GetFileSecurityW(folder.c_str(),
                                   os::OWNER_SECURITY_INFORMATION | os::DACL_SECURITY_INFORMATION,
                                   bytes.data(), static_cast<os::DWORD>(bytes.size()), &needed))
      << "error " << os::GetLastError();
  bytes.resize(needed);
  return bytes;
}

// A self-relative descriptor's control word, owner SID and DACL.
struct DescriptorParts {
  explicit DescriptorParts(const std::vector<os::BYTE>& bytes) {
    auto word = [&](std::size_t at) {
      return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8);
    };
    auto dword = [&](std::size_t at) { return word(at) | word(at + 2) << 16; };
    if (bytes.size() < 20) return;
    control = word(2);
    const std::size_t ownerAt = dword(4);
    const std::size_t daclAt = dword(16);
    if (ownerAt != 0 && ownerAt + 8 <= bytes.size()) {
      const auto ownerFrom = bytes.begin() + static_cast<std::ptrdiff_t>(ownerAt);
      owner.assign(ownerFrom, ownerFrom + 8 + std::ptrdiff_t{4} * bytes[ownerAt + 1]);
    }
    if (daclAt != 0 && daclAt + 8 <= bytes.size()) {
      const auto daclFrom = bytes.begin() + static_cast<std::ptrdiff_t>(daclAt);
      dacl.assign(daclFrom, daclFrom + static_cast<std::ptrdiff_t>(word(daclAt + 2)));
    }
  }
  unsigned control = 0;
  std::vector<os::BYTE> owner;
  std::vector<os::BYTE> dacl;
};

TEST_F(CustomButtons, TheFoldersAreForAdministratorsOnlyAndRepairedWhenFoundOpen) {
  os::DWORD size = 0;
  const os::BYTE* descriptor = AdministratorsOnlyDescriptor(&size);
  const DescriptorParts wanted(std::vector<os::BYTE>(descriptor, descriptor + size));
  ASSERT_EQ(wanted.dacl.size(), 76u);
  // The Administrators group's SID, S-1-5-32-544.
  ASSERT_EQ(wanted.owner,
            (std::vector<os::BYTE>{1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 32, 2, 0, 0}));

  // Made first by someone else with a DACL that lets everyone do anything,
  // inherited from above (S-1-1-0, full control).
  ASSERT_TRUE(os::CreateDirectoryW((common + u"\\Vantor").c_str(), nullptr) ||
              FileExists(common + u"\\Vantor"));
  ASSERT_TRUE(os::CreateDirectoryW(folder.c_str(), nullptr) || FileExists(folder));
  const std::vector<os::BYTE> open = {
      1, 0,    0x04, 0x80, 0,    0,    0,    0,    0, 0,
      0, 0,    0,    0,    0,    0,    20,   0,    0, 0,  // header, DACL at 20
      2, 0,    28,   0,    1,    0,    0,    0,           // ACL, one ACE
      0, 0x03, 20,   0,    0xFF, 0x01, 0x1F, 0x00, 1, 1,
      0, 0,    0,    0,    0,    1,    0,    0,    0, 0};  // Everyone
  ASSERT_TRUE(os::SetFileSecurityW(folder.c_str(), os::DACL_SECURITY_INFORMATION, open.data()))
      << "error " << os::GetLastError();
  const bool kept = DescriptorParts(FolderDescriptor(folder)).dacl == DescriptorParts(open).dacl;

  EXPECT_TRUE(InstallCustomButtons());
  if (!kept && test::RunningOnWine()) {
    // Wine answers a made-up descriptor where its file system keeps none.
    GTEST_SKIP()
        << "Wine keeps no security descriptor on this file system: the one set is not read back";
  }
  ASSERT_TRUE(kept);
  for (const Text& level : {common + u"\\Vantor", folder}) {
    const DescriptorParts got(FolderDescriptor(level));
    EXPECT_NE(got.control & os::SE_DACL_PROTECTED, 0u) << Narrow(level);
    EXPECT_EQ(got.dacl, wanted.dacl) << Narrow(level);
    EXPECT_EQ(got.owner, wanted.owner) << Narrow(level);
  }
}

TEST_F(CustomButtons, TheProgramsButtonsAreWrittenAndReplaceEarlierFiles) {
  ASSERT_GT(unitSize, 0);
  LayOld(u"UNITBUTTON.XML", false);
  EXPECT_TRUE(InstallCustomButtons());
  EXPECT_EQ(ListedSize(buttons + u"UNITBUTTON.XML"), unitSize);
}

TEST_F(CustomButtons, AReadOnlyButtonFileFailsAndIsLeftAsItWas) {
  if (test::RunningOnWine()) {
    // Wine keeps the flag as missing Unix write permission, which root (as
    // the tests run) passes: the file is written over where Windows refuses.
    GTEST_SKIP() << "Wine run as root writes over read-only files";
  }
  LayOld(u"UNITBUTTON.XML", true);
  EXPECT_FALSE(InstallCustomButtons());
  EXPECT_EQ(ListedSize(buttons + u"UNITBUTTON.XML"), 500);
}

TEST_F(CustomButtons, ANumberedButtonFailsAfterTheNamedOnesAreWritten) {
  ASSERT_NE(alphaSize, betaSize);
  EXPECT_FALSE(InstallCustomButtonsOfType(OwnModule(), u"TESTBUTTONS"));
  EXPECT_EQ(ListedSize(buttons + u"ALPHA.XML"), alphaSize);
  EXPECT_EQ(ListedSize(buttons + u"BETA.XML"), betaSize);
  EXPECT_FALSE(InstallCustomButton(OwnModule(), u"TESTBUTTONS", os::MakeIntResource(7)));
}

TEST_F(CustomButtons, TheFirstFailingButtonEndsTheWalk) {
  // The first button's file held open without sharing makes it fail.
  LayOld(u"ALPHA.XML", false);
  os::HANDLE held = os::CreateFileW((buttons + u"ALPHA.XML").c_str(), os::GENERIC_READ, 0, nullptr,
                                    os::OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, os::INVALID_HANDLE_VALUE);
  EXPECT_FALSE(InstallCustomButtonsOfType(OwnModule(), u"TESTBUTTONS"));
  os::CloseHandle(held);
  EXPECT_EQ(ListedSize(buttons + u"ALPHA.XML"), 500);
  EXPECT_EQ(ListedSize(buttons + u"BETA.XML"), -1);
}

TEST_F(CustomButtons, NoButtonsOfTheTypeIsSuccessWithoutAFolder) {
  const bool folderWasThere = FileExists(folder);
  EXPECT_TRUE(InstallCustomButtonsOfType(OwnModule(), u"NOBUTTONS"));
  EXPECT_EQ(FileExists(folder), folderWasThere);
  EXPECT_FALSE(InstallCustomButton(OwnModule(), u"NOBUTTONS", u"ALPHA.XML"));
  EXPECT_EQ(ListedSize(buttons + u"ALPHA.XML"), -1);
}

}  // namespace
}  // namespace vt
