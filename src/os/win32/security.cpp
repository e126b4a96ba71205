// File security descriptors, forwarded to advapi32.
#include "os/security.h"

#include <windows.h>

namespace os {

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
