// The 8-bit calls on the stand-in: each converts its text with the ANSI code
// page (Windows-1252 here, as on a Western Windows) and calls the UTF-16
// call, as Windows' own 8-bit calls do.
#include "os/ansi.h"

#include <algorithm>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/process.h"
#include "os/registry.h"
#include "os/standin/system_modules.h"
#include "os/standin/text_encoding.h"
#include "os/system.h"

namespace os::ansi {

namespace {

std::u16string FromAnsi(LPCSTR text) {
  std::u16string wide;
  for (; *text != '\0'; ++text) {
    wide += standin::Cp1252ToUtf16(static_cast<unsigned char>(*text));
  }
  return wide;
}

// One UTF-16 unit in Windows-1252; what the code page lacks becomes '?', the
// default character Windows puts in its place.
char ToAnsi(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
    return static_cast<char>(unit);
  }
  for (unsigned byte = 0x80; byte < 0xA0; ++byte) {
    if (standin::Cp1252ToUtf16(static_cast<unsigned char>(byte)) == unit) {
      return static_cast<char>(byte);
    }
  }
  return '?';
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

BOOL GetVersionExA(OSVERSIONINFOEXA* info) {
  if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA) &&
                          info->dwOSVersionInfoSize != kOsVersionInfoASize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  bool extended = info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA);
  OSVERSIONINFOEXW wide{};
  wide.dwOSVersionInfoSize = sizeof wide;
  if (!os::GetVersionExW(&wide)) {
    return 0;
  }
  info->dwMajorVersion = wide.dwMajorVersion;
  info->dwMinorVersion = wide.dwMinorVersion;
  info->dwBuildNumber = wide.dwBuildNumber;
  info->dwPlatformId = wide.dwPlatformId;
  std::transform(std::begin(wide.szCSDVersion), std::end(wide.szCSDVersion),
                 std::begin(info->szCSDVersion), ToAnsi);
  if (extended) {
    info->wServicePackMajor = wide.wServicePackMajor;
    info->wServicePackMinor = wide.wServicePackMinor;
    info->wSuiteMask = wide.wSuiteMask;
    info->wProductType = wide.wProductType;
    info->wReserved = wide.wReserved;
  }
  return 1;
}

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (HMODULE system = standin::SystemModule(fileName); system != nullptr) {
    return system;
  }
  std::u16string wide = FromAnsi(fileName);
  return os::LoadLibraryW(wide.c_str());
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  return os::GetProcAddress(module, procName);
}

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // The stand-in's own system libraries are never unloaded, as Windows
  // keeps advapi32 mapped for the process's whole life. A shared object
  // loaded from a file stays loaded too: unloading one that registered GTK
  // types or thread-local destructors is not safe on Linux.
  return 1;
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, HKEY* result) {
  if (subKey == nullptr) {
    return os::RegOpenKeyExW(key, nullptr, options, desired, result);
  }
  std::u16string wide = FromAnsi(subKey);
  return os::RegOpenKeyExW(key, wide.c_str(), options, desired, result);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size) {
  if (reserved != nullptr || (data != nullptr && size == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  std::u16string wideName = valueName != nullptr ? FromAnsi(valueName) : std::u16string();
  LPCWSTR name = valueName != nullptr ? wideName.c_str() : nullptr;

  // The stored bytes, exactly: a buffer of the reported size leaves no room
  // for the null the UTF-16 call would add to a string that lacks one.
  DWORD storedType = REG_NONE;
  DWORD storedSize = 0;
  if (LSTATUS status = os::RegQueryValueExW(key, name, nullptr, &storedType, nullptr, &storedSize);
      status != ERROR_SUCCESS) {
    return status;
  }
  std::vector<BYTE> stored(storedSize);
  while (!stored.empty()) {
    storedSize = static_cast<DWORD>(stored.size());
    LSTATUS status =
        os::RegQueryValueExW(key, name, nullptr, &storedType, stored.data(), &storedSize);
    if (status == ERROR_MORE_DATA) {
      stored.resize(storedSize);  // it grew in between
      continue;
    }
    if (status != ERROR_SUCCESS) {
      return status;
    }
    stored.resize(storedSize);
    break;
  }

  // Strings come back in the ANSI code page, one byte for each UTF-16 unit.
  std::vector<BYTE> result;
  if (IsText(storedType)) {
    for (std::size_t i = 0; i + 1 < stored.size(); i += 2) {
      char16_t unit = static_cast<char16_t>(stored[i] | (stored[i + 1] << 8));
      result.push_back(static_cast<BYTE>(ToAnsi(unit)));
    }
  } else {
    result = std::move(stored);
  }

  if (type != nullptr) {
    *type = storedType;
  }
  if (size == nullptr) {
    return ERROR_SUCCESS;
  }
  DWORD needed = static_cast<DWORD>(result.size());
  if (data == nullptr) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::copy(result.begin(), result.end(), data);
  *size = needed;
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) { return os::RegCloseKey(key); }

}  // namespace os::ansi
