// The installer's lock against the system's own calls: its descriptor read
// back by them (owned by Administrators, reachable by Administrators and
// SYSTEM only), and a name that the system holds as another kind of object.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "install/install_lock.h"

// The platform headers last: they turn many of the seam's names into macros.
#include <windows.h>

namespace {

bool SidIs(PSID sid, DWORD count, DWORD rid0, DWORD rid1) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID expected = nullptr;
  if (!AllocateAndInitializeSid(&nt, static_cast<BYTE>(count), rid0, rid1, 0, 0, 0, 0, 0, 0,
                                &expected)) {
    return false;
  }
  const bool same = EqualSid(sid, expected) != 0;
  FreeSid(expected);
  return same;
}

bool IsAdministrators(PSID sid) {
  return SidIs(sid, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
}
bool IsSystem(PSID sid) { return SidIs(sid, 1, SECURITY_LOCAL_SYSTEM_RID, 0); }

TEST(InstallLockDescriptor, OwnedByAdministratorsAndOpenToThemAndSystemOnly) {
  auto bytes = vt::AdministratorsOnlyDescriptor(MUTEX_ALL_ACCESS);
  PSECURITY_DESCRIPTOR descriptor = bytes.data();
  ASSERT_TRUE(IsValidSecurityDescriptor(descriptor));
  EXPECT_EQ(GetSecurityDescriptorLength(descriptor), bytes.size());
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_SELF_RELATIVE);

  PSID owner = nullptr;
  BOOL defaulted = TRUE;
  ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(IsAdministrators(owner));

  BOOL present = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  ASSERT_TRUE(present);
  ASSERT_NE(dacl, nullptr);  // a null DACL would let anyone do anything
  EXPECT_TRUE(IsValidAcl(dacl));
  ASSERT_EQ(dacl->AceCount, 2);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Mask, static_cast<DWORD>(MUTEX_ALL_ACCESS));
    EXPECT_TRUE(i == 0 ? IsAdministrators(&allowed->SidStart) : IsSystem(&allowed->SidStart));
  }
  EXPECT_TRUE(vt::IsAdministratorsOnlyDescriptor(bytes.data(), static_cast<DWORD>(bytes.size())));
}

// An event made first under the lock's name: the install learns at once
// that the name is not a mutex of ours, and does not wait.
TEST(InstallLockWindows, ANameHeldByAnEventEndsTheWaitAtOnce) {
  vt::InstallLock probe;
  ASSERT_EQ(probe.Take(u"vt-unit-kind-probe", 0), vt::InstallLock::Outcome::kTaken);
  if (probe.NamespaceMissing() == 0) {
    GTEST_SKIP() << "the lock is in a private namespace here, where no other user can make a name";
  }
  std::printf("[   NOTE   ] no private namespace here (error %lu): the global name is tried\n",
              static_cast<unsigned long>(probe.NamespaceMissing()));
  const std::u16string name = u"vt-unit-kind";
  const std::wstring global = L"Global\\vt-unit-kind";
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, global.c_str());
  ASSERT_NE(event, nullptr);
  vt::InstallLock lock;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(lock.Take(name, 20000), vt::InstallLock::Outcome::kOtherKind);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(lock.Error(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(lock.Held());
  CloseHandle(event);
}

}  // namespace
