// The exported compatibility check. It runs in a program that loaded the
// installer as a library, where none of our start-up has run, so it uses
// only its own stack and the 8-bit system calls: no heap, no text objects,
// nothing that start-up sets. Keep it that way: nothing in this file may
// allocate or depend on the rest of the program.
#include "companion/compatibility_check.h"

#include "base/gates.h"
#include "os/ansi.h"

namespace {

// The installer's own Windows gate, asked with the 8-bit version query. The
// record is not zeroed first: zeroing a record this size is a call to the C
// runtime's memset, which this code cannot make (see the top), and a query
// that succeeds fills every field.
bool IsSupportedWindows() {
  os::OSVERSIONINFOEXA info;
  info.dwOSVersionInfoSize = sizeof info;
  return os::ansi::GetVersionExA(&info) &&
         vt::IsSupportedWindowsVersion(info.dwMajorVersion, info.dwMinorVersion,
                                       info.wServicePackMajor);
}

}  // namespace

// Membership of the built-in Administrators group. The calls are looked up
// at run time: a system without them has no such group to be left out of,
// so its user counts as an administrator.
bool vt::IsUserAdministrator() {
  os::HMODULE advapi = os::ansi::LoadLibraryA("advapi32.dll");
  if (advapi == nullptr) {
    return true;
  }
  auto allocateSid = reinterpret_cast<os::AllocateAndInitializeSidProc>(
      os::ansi::GetProcAddress(advapi, "AllocateAndInitializeSid"));
  auto checkMembership = reinterpret_cast<os::CheckTokenMembershipProc>(
      os::ansi::GetProcAddress(advapi, "CheckTokenMembership"));
  auto freeSid = reinterpret_cast<os::FreeSidProc>(os::ansi::GetProcAddress(advapi, "FreeSid"));

  bool administrator = true;
  if (allocateSid != nullptr && checkMembership != nullptr && freeSid != nullptr) {
    os::SID_IDENTIFIER_AUTHORITY ntAuthority = os::SECURITY_NT_AUTHORITY;
    os::PSID administrators = nullptr;
    if (!allocateSid(&ntAuthority, 2, os::SECURITY_BUILTIN_DOMAIN_RID, os::DOMAIN_ALIAS_RID_ADMINS,
                     0, 0, 0, 0, 0, 0, &administrators)) {
      administrator = false;
    } else {
      os::BOOL member = 0;
      if (!checkMembership(nullptr, administrators, &member)) {
        member = 0;
      }
      freeSid(administrators);
      administrator = member != 0;
    }
  }
  os::ansi::FreeLibrary(advapi);
  return administrator;
}

namespace {

// The companion leaves a "timestamp" under its key once installed: a
// REG_DWORD from the first versions, eight bytes from newer ones. Whatever
// its type and length, the companion counts as installed when a byte of the
// value is not zero. A value too long for the buffer is taken as installed:
// it is there, and the bytes that would tell otherwise cannot be read
// without the heap.
bool IsKwxInstalled() {
  // The key is a constant that needs no start-up code (os/types.h).
  os::HKEY key = nullptr;
  if (os::ansi::RegOpenKeyExA(os::HKEY_CURRENT_USER, "Software\\Vantor\\Vantor Desktop", 0,
                              os::KEY_READ, &key) != os::ERROR_SUCCESS) {
    return false;
  }
  os::BYTE timestamp[256];
  os::DWORD size = sizeof timestamp;
  const os::LSTATUS status =
      os::ansi::RegQueryValueExA(key, "timestamp", nullptr, nullptr, timestamp, &size);
  os::ansi::RegCloseKey(key);
  if (status == os::ERROR_MORE_DATA) {
    return true;
  }
  if (status != os::ERROR_SUCCESS) {
    return false;
  }
  for (os::DWORD i = 0; i < size && i < sizeof timestamp; ++i) {
    if (timestamp[i] != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" OS_EXPORT int OS_WINAPI KWXCompatibilityCheck(int* reasons) {
  // All three tests, always, in this order.
  bool supported = IsSupportedWindows();
  bool administrator = vt::IsUserAdministrator();
  bool installed = IsKwxInstalled();
  int found = (supported ? 0 : kCheckUnsupportedWindows) |
              (administrator ? 0 : kCheckNotAdministrator) |
              (installed ? kCheckCompanionInstalled : 0);
  if (reasons != nullptr) {
    *reasons = found;
  }
  return found == 0 ? 1 : 0;
}
