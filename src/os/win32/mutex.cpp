// Named mutexes, forwarded to kernel32.
#include "os/mutex.h"

#include <cstddef>

#include <windows.h>

namespace os {

static_assert(sizeof(SECURITY_ATTRIBUTES) == sizeof(::SECURITY_ATTRIBUTES));
static_assert(offsetof(SECURITY_ATTRIBUTES, lpSecurityDescriptor) ==
              offsetof(::SECURITY_ATTRIBUTES, lpSecurityDescriptor));

HANDLE CreateMutexW(const SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCWSTR name) {
  // The system reads the attributes and never writes them.
  auto* native =
      reinterpret_cast<::SECURITY_ATTRIBUTES*>(const_cast<SECURITY_ATTRIBUTES*>(attributes));
  return reinterpret_cast<HANDLE>(
      ::CreateMutexW(native, initialOwner, reinterpret_cast<const wchar_t*>(name)));
}

HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name) {
  return reinterpret_cast<HANDLE>(
      ::OpenMutexW(desiredAccess, inheritHandle, reinterpret_cast<const wchar_t*>(name)));
}

BOOL ReleaseMutex(HANDLE mutex) { return ::ReleaseMutex(reinterpret_cast<::HANDLE>(mutex)); }

}  // namespace os
