// Version information, the clock and the environment of the running system.
#pragma once

#include "os/types.h"

namespace os {

BOOL GetVersionExW(OSVERSIONINFOEXW* info);
// The current date and time in the system's time zone.
void GetLocalTime(SYSTEMTIME* time);
// The process's environment variable `name`: its length in characters
// without the terminating null when it fits in bufferChars, else the size
// the buffer needs with the null; 0 with ERROR_ENVVAR_NOT_FOUND when the
// variable is not set.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD bufferChars);

}  // namespace os
