#include "os/system.h"

#include <windows.h>

namespace os {

static_assert(sizeof(OSVERSIONINFOEXW) == sizeof(::OSVERSIONINFOEXW));
static_assert(sizeof(SYSTEMTIME) == sizeof(::SYSTEMTIME));

BOOL GetVersionExW(OSVERSIONINFOEXW* info) {
  return ::GetVersionExW(reinterpret_cast<::OSVERSIONINFOW*>(info));
}

void GetLocalTime(SYSTEMTIME* time) { ::GetLocalTime(reinterpret_cast<::SYSTEMTIME*>(time)); }

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD bufferChars) {
  return ::GetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(name),
                                   reinterpret_cast<wchar_t*>(buffer), bufferChars);
}

}  // namespace os
