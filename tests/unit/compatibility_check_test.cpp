// The exported compatibility check and the 8-bit calls it makes. The same
// source runs against the stand-in and, cross-built, against Windows (Wine):
// the 8-bit calls are checked as an oracle of Windows' behaviour, and the
// export's companion test against a real registry. The version and
// administrator tests depend on the machine; the stand-in's own tests set
// those up through machine.ini, and tests/wine/ through Wine's settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "companion/compatibility_check.h"
#include "os/ansi.h"
#include "os/files.h"
#include "os/process.h"
#include "os/registry.h"
#include "os/system.h"
#include "support/scratch.h"

namespace vt {
namespace {

using os::BYTE;
using os::DWORD;
using os::HKEY;
using os::HKEY_CURRENT_USER;
using os::LSTATUS;

constexpr BYTE kPoison = 0xCC;
constexpr char16_t kCompanionKey[] = u"Software\\Vantor\\Vantor Desktop";

std::vector<BYTE> Utf16Bytes(const std::u16string& text) {
  std::vector<BYTE> out;
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

void SetValue(const std::u16string& keyPath, const char16_t* name, DWORD type,
              const std::vector<BYTE>& data) {
  HKEY key = nullptr;
  ASSERT_EQ(os::RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0,
                                os::KEY_ALL_ACCESS, nullptr, &key, nullptr),
            os::ERROR_SUCCESS);
  EXPECT_EQ(os::RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
            os::ERROR_SUCCESS);
  os::RegCloseKey(key);
}

// --- GetVersionExA ---------------------------------------------------------

TEST(AnsiVersion, AgreesWithTheUtf16Query) {
  os::OSVERSIONINFOEXW wide{};
  wide.dwOSVersionInfoSize = sizeof wide;
  ASSERT_TRUE(os::GetVersionExW(&wide));

  os::OSVERSIONINFOEXA info;
  std::memset(&info, kPoison, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(os::ansi::GetVersionExA(&info));
  EXPECT_EQ(info.dwOSVersionInfoSize, 156u);
  EXPECT_EQ(info.dwMajorVersion, wide.dwMajorVersion);
  EXPECT_EQ(info.dwMinorVersion, wide.dwMinorVersion);
  EXPECT_EQ(info.dwBuildNumber, wide.dwBuildNumber);
  EXPECT_EQ(info.dwPlatformId, wide.dwPlatformId);
  EXPECT_EQ(info.wServicePackMajor, wide.wServicePackMajor);
  EXPECT_EQ(info.wServicePackMinor, wide.wServicePackMinor);
  EXPECT_EQ(info.wProductType, wide.wProductType);
  // The service-pack text, in 8-bit characters and ended.
  std::string pack;
  for (char16_t c : wide.szCSDVersion) {
    if (c == u'\0') break;
    pack.push_back(static_cast<char>(c));
  }
  ASSERT_NE(std::memchr(info.szCSDVersion, '\0', sizeof info.szCSDVersion), nullptr);
  EXPECT_EQ(std::string(info.szCSDVersion), pack);
}

TEST(AnsiVersion, TakesThePlainRecordAndLeavesTheExtendedFields) {
  os::OSVERSIONINFOEXA info;
  std::memset(&info, kPoison, sizeof info);
  info.dwOSVersionInfoSize = os::kOsVersionInfoASize;
  ASSERT_TRUE(os::ansi::GetVersionExA(&info));
  EXPECT_GE(info.dwMajorVersion, 5u);
  // The caller's record ends before the service-pack numbers.
  EXPECT_EQ(info.wServicePackMajor, 0xCCCC);
  EXPECT_EQ(info.wReserved, kPoison);
}

TEST(AnsiVersion, RefusesOtherSizes) {
  for (DWORD size : {DWORD{0}, DWORD{155}, DWORD{157}, DWORD{284}}) {
    os::OSVERSIONINFOEXA info{};
    info.dwOSVersionInfoSize = size;
    os::SetLastError(0);
    EXPECT_FALSE(os::ansi::GetVersionExA(&info)) << "size " << size;
    EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_INSUFFICIENT_BUFFER))
        << "size " << size;
    EXPECT_EQ(info.dwMajorVersion, 0u) << "size " << size;
  }
}

// --- RegOpenKeyExA / RegQueryValueExA ----------------------------------------

class AnsiRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // "Café" in Windows-1252, so that the key name goes through the code page.
    path_ = scratch_.UserKey() + u"\\Caf\u00e9";
    ansiPath_.assign(scratch_.UserKey().begin(), scratch_.UserKey().end());
    ansiPath_ += "\\Caf\xe9";
    SetValue(path_, u"Text", os::REG_SZ, Utf16Bytes(u"\u20ac5 caf\u00e9"));
    SetValue(path_, u"Number", os::REG_DWORD, {0x78, 0x56, 0x34, 0x12});
    SetValue(path_, u"Long", os::REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8});
  }
  void TearDown() override { os::SHDeleteKeyW(HKEY_CURRENT_USER, scratch_.UserKey().c_str()); }

  HKEY Open() {
    HKEY key = nullptr;
    EXPECT_EQ(os::ansi::RegOpenKeyExA(HKEY_CURRENT_USER, ansiPath_.c_str(), 0, os::KEY_READ, &key),
              os::ERROR_SUCCESS);
    return key;
  }

  test::Scratch scratch_;
  std::u16string path_;
  std::string ansiPath_;
};

TEST_F(AnsiRegistry, OpensAKeyNamedInTheAnsiCodePage) {
  HKEY key = Open();
  ASSERT_NE(key, nullptr);
  os::RegCloseKey(key);

  HKEY missing = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x5A5A5A5A));
  std::string other = ansiPath_ + "\\Missing";
  EXPECT_EQ(os::ansi::RegOpenKeyExA(HKEY_CURRENT_USER, other.c_str(), 0, os::KEY_READ, &missing),
            os::ERROR_FILE_NOT_FOUND);
}

TEST_F(AnsiRegistry, GivesStringsInTheAnsiCodePageAndOtherValuesAsStored) {
  HKEY key = Open();
  ASSERT_NE(key, nullptr);
  struct Case {
    const char* name;
    DWORD type;
    std::vector<BYTE> bytes;
  };
  const Case cases[] = {
      {"Text", os::REG_SZ, {0x80, '5', ' ', 'c', 'a', 'f', 0xE9, 0}},
      {"Number", os::REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {"LONG", os::REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    BYTE data[32];
    std::memset(data, kPoison, sizeof data);
    DWORD type = 0xCCCCCCCC;
    DWORD size = sizeof data;
    ASSERT_EQ(os::ansi::RegQueryValueExA(key, c.name, nullptr, &type, data, &size),
              os::ERROR_SUCCESS)
        << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    ASSERT_EQ(size, c.bytes.size()) << c.name;
    EXPECT_EQ(std::vector<BYTE>(data, data + size), c.bytes) << c.name;
    EXPECT_EQ(data[size], kPoison) << c.name << ": written past the value";
  }
  os::RegCloseKey(key);
}

TEST_F(AnsiRegistry, ReportsTooSmallABufferAndAMissingValue) {
  HKEY key = Open();
  ASSERT_NE(key, nullptr);
  // Four bytes for an eight-byte value: the size needed comes back.
  BYTE data[4] = {0, 0, 0, 0};
  DWORD size = sizeof data;
  EXPECT_EQ(os::ansi::RegQueryValueExA(key, "Long", nullptr, nullptr, data, &size),
            os::ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);

  size = sizeof data;
  std::memset(data, kPoison, sizeof data);
  EXPECT_EQ(os::ansi::RegQueryValueExA(key, "Absent", nullptr, nullptr, data, &size),
            os::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(data[0], kPoison);
  os::RegCloseKey(key);
}

// --- advapi32 through LoadLibraryA and GetProcAddress ------------------------

TEST(AnsiSecurity, FindsTheSidCallsAndEveryoneIsAMember) {
  os::HMODULE advapi = os::ansi::LoadLibraryA("advapi32.dll");
  ASSERT_NE(advapi, nullptr);
  auto allocateSid = reinterpret_cast<os::AllocateAndInitializeSidProc>(
      os::ansi::GetProcAddress(advapi, "AllocateAndInitializeSid"));
  auto checkMembership = reinterpret_cast<os::CheckTokenMembershipProc>(
      os::ansi::GetProcAddress(advapi, "CheckTokenMembership"));
  auto freeSid = reinterpret_cast<os::FreeSidProc>(os::ansi::GetProcAddress(advapi, "FreeSid"));
  ASSERT_NE(allocateSid, nullptr);
  ASSERT_NE(checkMembership, nullptr);
  ASSERT_NE(freeSid, nullptr);

  os::SetLastError(0);
  EXPECT_EQ(os::ansi::GetProcAddress(advapi, "NoSuchExport"), nullptr);
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_PROC_NOT_FOUND));
  // Export names are exact.
  EXPECT_EQ(os::ansi::GetProcAddress(advapi, "freesid"), nullptr);

  // S-1-1-0, Everyone: every token holds it.
  os::SID_IDENTIFIER_AUTHORITY world = {{0, 0, 0, 0, 0, 1}};
  os::PSID everyone = nullptr;
  ASSERT_TRUE(allocateSid(&world, 1, 0, 0, 0, 0, 0, 0, 0, 0, &everyone));
  ASSERT_NE(everyone, nullptr);
  const BYTE* bytes = static_cast<const BYTE*>(everyone);
  EXPECT_EQ(bytes[0], 1);  // revision
  EXPECT_EQ(bytes[1], 1);  // sub-authorities
  EXPECT_EQ(bytes[7], 1);  // the authority's last byte
  os::BOOL member = 0x55;
  ASSERT_TRUE(checkMembership(nullptr, everyone, &member));
  EXPECT_EQ(member, 1);
  EXPECT_EQ(freeSid(everyone), nullptr);

  os::SID_IDENTIFIER_AUTHORITY nt = os::SECURITY_NT_AUTHORITY;
  os::PSID tooLong = nullptr;
  EXPECT_FALSE(allocateSid(&nt, 9, 1, 2, 3, 4, 5, 6, 7, 8, &tooLong));
  EXPECT_TRUE(os::ansi::FreeLibrary(advapi));
}

// --- KWXCompatibilityCheck: the companion test ---------------------------------

// The companion's key is a fixed path under HKEY_CURRENT_USER. On the stand-in
// each test has a fresh machine; on Windows the test refuses to run where
// the key already exists, and removes what it wrote.
class CompanionInstalled : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY key = nullptr;
    if (os::RegOpenKeyExW(HKEY_CURRENT_USER, kCompanionKey, 0, os::KEY_READ, &key) ==
        os::ERROR_SUCCESS) {
      os::RegCloseKey(key);
      GTEST_SKIP() << "the companion's key exists on this machine; not touching it";
    }
    owned_ = true;
  }
  void TearDown() override {
    if (owned_) os::SHDeleteKeyW(HKEY_CURRENT_USER, kCompanionKey);
  }

  test::Scratch scratch_;
  bool owned_ = false;
};

TEST_F(CompanionInstalled, ANonZeroByteOfTheTimestampMeansInstalled) {
  struct Case {
    const char* what;
    bool createKey;
    DWORD type;
    std::vector<BYTE> data;  // empty: no "timestamp" value
    bool installed;
  };
  std::vector<BYTE> longTail(300, 0);
  longTail.back() = 1;
  const Case cases[] = {
      {"no key", false, 0, {}, false},
      {"key without timestamp", true, 0, {}, false},
      {"dword 0", true, os::REG_DWORD, {0, 0, 0, 0}, false},
      {"dword 5", true, os::REG_DWORD, {5, 0, 0, 0}, true},
      {"a real timestamp", true, os::REG_DWORD, {0x80, 0x3B, 0x5A, 0x45}, true},
      // A newer companion's 64-bit timestamp: all eight bytes count.
      {"qword 0", true, os::REG_QWORD, {0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"qword 5", true, os::REG_QWORD, {5, 0, 0, 0, 0, 0, 0, 0}, true},
      {"qword, high half only", true, os::REG_QWORD, {0, 0, 0, 0, 0, 0, 0, 1}, true},
      {"eight zero bytes", true, os::REG_BINARY, {0, 0, 0, 0, 0, 0, 0, 0}, false},
      // Whatever the type: text reads as its 8-bit characters.
      {"text 12345", true, os::REG_SZ, Utf16Bytes(u"12345"), true},
      {"text 1", true, os::REG_SZ, Utf16Bytes(u"1"), true},
      {"empty text", true, os::REG_SZ, Utf16Bytes(u""), false},
      {"two bytes", true, os::REG_BINARY, {0, 1}, true},
      // Longer than the check reads: the byte that would tell is out of sight.
      {"300 bytes, the last one 1", true, os::REG_BINARY, longTail, true},
  };
  for (const Case& c : cases) {
    os::SHDeleteKeyW(HKEY_CURRENT_USER, kCompanionKey);
    if (c.createKey) {
      SetValue(kCompanionKey, u"Other", os::REG_DWORD, {7, 0, 0, 0});
    }
    if (!c.data.empty()) {
      SetValue(kCompanionKey, u"timestamp", c.type, c.data);
    }
    int reasons = 0x55AA;
    int result = KWXCompatibilityCheck(&reasons);
    EXPECT_EQ((reasons & kCheckCompanionInstalled) != 0, c.installed) << c.what;
    EXPECT_EQ(reasons & ~7, 0) << c.what << ": reasons " << reasons;
    EXPECT_EQ(result, reasons == 0 ? 1 : 0) << c.what << ": reasons " << reasons;
  }
}

TEST_F(CompanionInstalled, ANullArgumentGetsTheResultAlone) {
  SetValue(kCompanionKey, u"timestamp", os::REG_DWORD, {1, 0, 0, 0});
  int reasons = 0;
  EXPECT_EQ(KWXCompatibilityCheck(&reasons), 0);
  EXPECT_NE(reasons & kCheckCompanionInstalled, 0);
  EXPECT_EQ(KWXCompatibilityCheck(nullptr), 0);

  os::SHDeleteKeyW(HKEY_CURRENT_USER, kCompanionKey);
  int withoutCompanion = 0;
  int result = KWXCompatibilityCheck(&withoutCompanion);
  EXPECT_EQ(KWXCompatibilityCheck(nullptr), result);
}

}  // namespace
}  // namespace vt
