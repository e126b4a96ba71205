// File security descriptors, forwarded to advapi32.
#include "os/security.h"

#include <windows.h>

namespace os {

static_assert(OWNER_SECURITY_INFORMATION == ::OWNER_SECURITY_INFORMATION);
static_assert(DACL_SECURITY_INFORMATION == ::DACL_SECURITY_INFORMATION);
static_assert(SE_DACL_PRESENT == ::SE_DACL_PRESENT);
static_assert(SE_DACL_PROTECTED == ::SE_DACL_PROTECTED);
static_assert(SE_SELF_RELATIVE == ::SE_SELF_RELATIVE);

BOOL SetFileSecurityW(LPCWSTR path, DWORD information, const void* descriptor) {
  return ::SetFileSecurityW(reinterpret_cast<const wchar_t*>(path), information,
                            const_cast<void*>(descriptor));
}

BOOL GetFileSecurityW(LPCWSTR path, DWORD information, void* descriptor, DWORD length,
                      DWORD* needed) {
  return ::GetFileSecurityW(reinterpret_cast<const wchar_t*>(path), information, descriptor, length,
                            reinterpret_cast<::DWORD*>(needed));
}

}  // namespace os
