// Registry calls of the seam: advapi32 and shlwapi, as Windows declares them.
#pragma once

#include "os/types.h"

namespace os {

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM desired, void* securityAttributes, HKEY* result, DWORD* disposition);
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, HKEY* result);
LSTATUS RegCloseKey(HKEY key);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size);
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size);
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameChars,
                      DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classChars, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyChars, DWORD* maxClassChars, DWORD* values,
                         DWORD* maxValueNameChars, DWORD* maxValueBytes,
                         DWORD* securityDescriptorBytes, FILETIME* lastWriteTime);

LSTATUS SHSetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD type, const void* data,
                    DWORD size);
LSTATUS SHGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD* type, void* data, DWORD* size);
LSTATUS SHDeleteValueW(HKEY key, LPCWSTR subKey, LPCWSTR value);
LSTATUS SHDeleteKeyW(HKEY key, LPCWSTR subKey);
LSTATUS SHRegGetUSValueW(LPCWSTR subKey, LPCWSTR value, DWORD* type, void* data, DWORD* size,
                         BOOL ignoreHKCU, void* defaultData, DWORD defaultSize);

}  // namespace os
