// The installer's lock's security descriptor, read back by the system's own
// calls: well formed, self-relative, and one ACE that lets every user wait
// for the mutex and release it, nothing more.
#include <gtest/gtest.h>

#include "install/install_lock.h"

// The platform headers last: they turn many of the seam's names into macros.
#include <windows.h>

namespace {

TEST(InstallLockDescriptor, EveryUserMayWaitAndReleaseAndNothingElse) {
  auto* descriptor = const_cast<os::BYTE*>(vt::EveryoneMayWaitDescriptor());
  ASSERT_TRUE(IsValidSecurityDescriptor(descriptor));
  EXPECT_EQ(GetSecurityDescriptorLength(descriptor), vt::EveryoneMayWaitDescriptorSize());
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_SELF_RELATIVE);

  BOOL present = FALSE;
  BOOL defaulted = TRUE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  ASSERT_TRUE(present);
  ASSERT_NE(dacl, nullptr);  // a null DACL would let anyone do anything
  EXPECT_FALSE(defaulted);
  EXPECT_TRUE(IsValidAcl(dacl));
  ASSERT_EQ(dacl->AceCount, 1);

  void* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(allowed->Mask, static_cast<DWORD>(SYNCHRONIZE | MUTEX_MODIFY_STATE));
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  ASSERT_TRUE(
      AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
  EXPECT_TRUE(EqualSid(&allowed->SidStart, everyone));
  FreeSid(everyone);

  PSID owner = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
  EXPECT_EQ(owner, nullptr);  // the system makes the creating user the owner
}

}  // namespace
