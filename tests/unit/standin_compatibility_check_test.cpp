// The compatibility check on stand-in machines that play other systems and
// users: the version and administrator tests, which on Windows depend on the
// machine the test runs on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companion/compatibility_check.h"
#include "os/ansi.h"
#include "os/files.h"
#include "os/process.h"
#include "os/registry.h"
#include "support/scratch.h"

namespace vt {
namespace {

using os::BYTE;
using os::DWORD;
using os::HKEY;

std::string MachineIni(const char* version, int servicePack, bool administrator) {
  return std::string("[windows]\nversion = ") + version +
         "\nservice_pack = " + std::to_string(servicePack) +
         "\n[user]\nadministrator = " + (administrator ? "true" : "false") + "\n";
}

void SetTimestamp(DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(os::RegCreateKeyExW(os::HKEY_CURRENT_USER, u"Software\\Vantor\\Vantor Desktop", 0,
                                nullptr, 0, os::KEY_ALL_ACCESS, nullptr, &key, nullptr),
            os::ERROR_SUCCESS);
  os::RegSetValueExW(key, u"timestamp", 0, os::REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                     sizeof value);
  os::RegCloseKey(key);
}

// Each row sets up one machine and an optional companion key, then checks both the result and the
// reason bits. The rows show the bits: 4 for a system that is too old, 2 for a limited user and 1
// for an installed companion, so the last row, 5.0 SP2 with a limited user and timestamp 1, gives
// 4 | 2 | 1 = 7.
TEST(StandinCompatibilityCheck, ReasonsForEachSystemUserAndCompanion) {
  struct Case {
    const char* version;
    int servicePack;
    bool administrator;
    int timestamp;  // -1: no companion key
    // The rows expect 1 exactly when reasons is 0, and 0 whenever any reason bit is set.
    int result;
    int reasons;
  };
  // The version rule read from the rows: 5.0 needs service pack 3 or later, 4.0 always fails, and
  // 5.1 and later pass with any service pack. A timestamp of 0 counts as no companion, and 1
  // counts as installed.
  const Case cases[] = {
      {"5.1", 2, true, -1, 1, 0},                               // XP, administrator, no companion
      {"5.1", 0, true, -1, 1, 0},                               // XP without a service pack
      {"5.0", 2, true, -1, 0, 4},                               // Windows 2000 SP2: too old
      {"5.0", 3, true, -1, 1, 0},                               // Windows 2000 SP3
      {"5.0", 4, true, 0, 1, 0},                                // SP4; timestamp 0 is not installed
      {"4.0", 6, true, -1, 0, 4},                               // NT 4.0
      {"6.0", 0, true, -1, 1, 0},  {"10.0", 0, true, 1, 0, 1},  // companion installed
      {"5.1", 2, false, 1, 0, 3},                               // limited user, companion installed
      {"5.1", 2, false, -1, 0, 2},                              // limited user
      {"5.0", 2, false, 1, 0, 7},                               // every reason at once
  };
  // The rows rely on each Scratch starting without the key that an earlier row wrote. The 5.1
  // limited-user row with -1 follows a row that wrote 1, yet it expects only bit 2.
  for (const Case& c : cases) {
    // This builds a label such as "Windows 5.0 SP2, limited user, timestamp 1" for failure
    // messages.
    std::string what = std::string("Windows ") + c.version + " SP" + std::to_string(c.servicePack) +
                       (c.administrator ? ", administrator" : ", limited user") + ", timestamp " +
                       std::to_string(c.timestamp);
    // This line writes the [windows] and [user] sections that the check reads. It does not say
    // whether the companion is installed; that comes only from the registry value.
    test::Scratch scratch{MachineIni(c.version, c.servicePack, c.administrator)};
    if (c.timestamp >= 0) {
      SetTimestamp(static_cast<DWORD>(c.timestamp));
    }
    // A non-zero start value means the rows that expect 0 prove that the check writes the
    // out-parameter even when no reason applies.
    int reasons = 0x55AA;
    EXPECT_EQ(KWXCompatibilityCheck(&reasons), c.result) << what;
    EXPECT_EQ(reasons, c.reasons) << what;
    // A null out-parameter must give the same result, so the check must not depend on having
    // somewhere to store the reasons.
    EXPECT_EQ(KWXCompatibilityCheck(nullptr), c.result) << what << ", null argument";
  }
}

// GetVersionExA must report the major and minor numbers from the version text. It also reports
// service_pack both as a number and as the "Service Pack N" text.
TEST(StandinCompatibilityCheck, VersionTextOfTheMachine) {
  test::Scratch scratch{MachineIni("5.0", 2, true)};
  // The size field is set to the size of the extended structure, so the call fills in the service
  // pack fields too.
  os::OSVERSIONINFOEXA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(os::ansi::GetVersionExA(&info));
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  EXPECT_EQ(info.wServicePackMajor, 2);
  EXPECT_STREQ(info.szCSDVersion, "Service Pack 2");
}

// The stand-in's advapi32 answers membership from machine.ini.
TEST(StandinCompatibilityCheck, AdministratorsGroupFollowsTheMachine) {
  for (bool administrator : {true, false}) {
    test::Scratch scratch{MachineIni("5.1", 2, administrator)};
    // The library is loaded through the ANSI entry point in each pass and freed at the end of the
    // pass.
    os::HMODULE advapi = os::ansi::LoadLibraryA("ADVAPI32");
    ASSERT_NE(advapi, nullptr);
    auto allocateSid = reinterpret_cast<os::AllocateAndInitializeSidProc>(
        os::ansi::GetProcAddress(advapi, "AllocateAndInitializeSid"));
    auto checkMembership = reinterpret_cast<os::CheckTokenMembershipProc>(
        os::ansi::GetProcAddress(advapi, "CheckTokenMembership"));
    auto freeSid = reinterpret_cast<os::FreeSidProc>(os::ansi::GetProcAddress(advapi, "FreeSid"));
    ASSERT_TRUE(allocateSid != nullptr && checkMembership != nullptr && freeSid != nullptr);

    os::SID_IDENTIFIER_AUTHORITY nt = os::SECURITY_NT_AUTHORITY;
    // Users membership is always expected. Administrators membership is expected only when
    // machine.ini says administrator = true.
    for (DWORD group : {os::DOMAIN_ALIAS_RID_ADMINS, os::DOMAIN_ALIAS_RID_USERS}) {
      os::PSID sid = nullptr;
      // The SID has two sub-authorities, the builtin domain and the group, and the six unused
      // slots are zero.
      ASSERT_TRUE(
          allocateSid(&nt, 2, os::SECURITY_BUILTIN_DOMAIN_RID, group, 0, 0, 0, 0, 0, 0, &sid));
      // A start value that is neither 0 nor 1 proves that the call stores the membership in both
      // outcomes.
      os::BOOL member = 0x55;
      ASSERT_TRUE(checkMembership(nullptr, sid, &member));
      bool expected = group == os::DOMAIN_ALIAS_RID_USERS || administrator;
      EXPECT_EQ(member, expected ? 1 : 0)
          << "group " << group << ", administrator " << administrator;
      // Only the caller's own token exists.
      os::SetLastError(0);
      EXPECT_FALSE(checkMembership(reinterpret_cast<os::HANDLE>(4), sid, &member));
      // The last error is cleared just before the call, so the ERROR_INVALID_HANDLE seen here was
      // set by this call.
      EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_INVALID_HANDLE));
      // Each SID from allocateSid is released inside the pass that made it.
      freeSid(sid);
    }
    EXPECT_TRUE(os::ansi::FreeLibrary(advapi));
  }
}

// advapi32 and shell32 are the stand-in's own code, found by either name
// form and either call; other names are files.
TEST(StandinCompatibilityCheck, SystemLibrariesAreKnownByName) {
  test::Scratch scratch;
  // The name is matched without regard to case, and the .DLL suffix is optional.
  EXPECT_NE(os::ansi::LoadLibraryA("Advapi32.DLL"), nullptr);
  EXPECT_NE(os::ansi::LoadLibraryA("shell32"), nullptr);
  // Two spellings of the same library, through the wide call and the ANSI call, give the same
  // module handle.
  EXPECT_EQ(os::LoadLibraryW(u"SHELL32.dll"), os::ansi::LoadLibraryA("shell32"));
  EXPECT_NE(os::LoadLibraryW(u"shell32.dll"), os::LoadLibraryW(u"advapi32.dll"));
  for (const char* name : {"advapi32x.dll", "user32.dll", "shell32.dll.dll"}) {
    os::SetLastError(0);
    EXPECT_EQ(os::ansi::LoadLibraryA(name), nullptr) << name;
    EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_MOD_NOT_FOUND)) << name;
  }
}

}  // namespace
}  // namespace vt
