// Registry calls, forwarded to advapi32 and shlwapi.
#include "os/registry.h"

#include <shlwapi.h>
#include <windows.h>

namespace os {

namespace {

::HKEY Native(HKEY key) { return reinterpret_cast<::HKEY>(key); }
::DWORD* Native(DWORD* value) { return reinterpret_cast<::DWORD*>(value); }
const wchar_t* Native(LPCWSTR text) { return reinterpret_cast<const wchar_t*>(text); }
wchar_t* Native(LPWSTR text) { return reinterpret_cast<wchar_t*>(text); }

static_assert(sizeof(DWORD) == sizeof(::DWORD) && sizeof(WCHAR) == sizeof(wchar_t));
static_assert(sizeof(FILETIME) == sizeof(::FILETIME));

}  // namespace

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM desired, void* securityAttributes, HKEY* result,
                        DWORD* disposition) {
  return ::RegCreateKeyExW(Native(key), Native(subKey), reserved, Native(keyClass), options,
                           desired, static_cast<::SECURITY_ATTRIBUTES*>(securityAttributes),
                           reinterpret_cast<::HKEY*>(result), Native(disposition));
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, HKEY* result) {
  return ::RegOpenKeyExW(Native(key), Native(subKey), options, desired,
                         reinterpret_cast<::HKEY*>(result));
}

LSTATUS RegCloseKey(HKEY key) { return ::RegCloseKey(Native(key)); }

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size) {
  return ::RegSetValueExW(Native(key), Native(valueName), reserved, type, data, size);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size) {
  return ::RegQueryValueExW(Native(key), Native(valueName), Native(reserved), Native(type), data,
                            Native(size));
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameChars,
                      DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
  return ::RegEnumValueW(Native(key), index, Native(valueName), Native(valueNameChars),
                         Native(reserved), Native(type), data, Native(size));
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classChars, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyChars, DWORD* maxClassChars, DWORD* values,
                         DWORD* maxValueNameChars, DWORD* maxValueBytes,
                         DWORD* securityDescriptorBytes, FILETIME* lastWriteTime) {
  return ::RegQueryInfoKeyW(Native(key), Native(keyClass), Native(classChars), Native(reserved),
                            Native(subKeys), Native(maxSubKeyChars), Native(maxClassChars),
                            Native(values), Native(maxValueNameChars), Native(maxValueBytes),
                            Native(securityDescriptorBytes),
                            reinterpret_cast<::FILETIME*>(lastWriteTime));
}

LSTATUS SHSetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD type, const void* data,
                    DWORD size) {
  return ::SHSetValueW(Native(key), Native(subKey), Native(value), type, data, size);
}

LSTATUS SHGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD* type, void* data, DWORD* size) {
  return ::SHGetValueW(Native(key), Native(subKey), Native(value), Native(type), data,
                       Native(size));
}

LSTATUS SHDeleteValueW(HKEY key, LPCWSTR subKey, LPCWSTR value) {
  return ::SHDeleteValueW(Native(key), Native(subKey), Native(value));
}

LSTATUS SHDeleteKeyW(HKEY key, LPCWSTR subKey) {
  return ::SHDeleteKeyW(Native(key), Native(subKey));
}

LSTATUS SHRegGetUSValueW(LPCWSTR subKey, LPCWSTR value, DWORD* type, void* data, DWORD* size,
                         BOOL ignoreHKCU, void* defaultData, DWORD defaultSize) {
  return ::SHRegGetUSValueW(Native(subKey), Native(value), Native(type), data, Native(size),
                            ignoreHKCU, defaultData, defaultSize);
}

}  // namespace os
