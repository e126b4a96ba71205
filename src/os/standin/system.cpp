// The stand-in answers version queries from its machine.ini, tells the time
// in the host's time zone, and reads the host process's environment.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <string>

#include "os/files.h"
#include "os/standin/machine.h"
#include "os/standin/text_encoding.h"
#include "os/system.h"

namespace os {

BOOL GetVersionExW(OSVERSIONINFOEXW* info) {
  // Windows accepts the plain and the extended record, told apart by size.
  constexpr DWORD kPlainSize = 276;
  if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW) &&
                          info->dwOSVersionInfoSize != kPlainSize)) {
    return 0;
  }
  const standin::MachineConfig& config = standin::Machine::Current().Config();
  bool extended = info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW);
  info->dwMajorVersion = config.windowsMajor;
  info->dwMinorVersion = config.windowsMinor;
  info->dwBuildNumber = config.build;
  info->dwPlatformId = 2;  // VER_PLATFORM_WIN32_NT
  std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), u'\0');
  if (config.servicePack > 0) {
    std::u16string pack =
        standin::Utf8ToUtf16("Service Pack " + std::to_string(config.servicePack));
    std::copy_n(pack.begin(), std::min<std::size_t>(pack.size(), 127), info->szCSDVersion);
  }
  if (extended) {
    info->wServicePackMajor = static_cast<WORD>(config.servicePack);
    info->wServicePackMinor = 0;
    info->wSuiteMask = 0;
    info->wProductType = 1;  // VER_NT_WORKSTATION
    info->wReserved = 0;
  }
  return 1;
}

void GetLocalTime(SYSTEMTIME* time) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  ::localtime_r(&now.tv_sec, &local);
  time->wYear = static_cast<WORD>(local.tm_year + 1900);
  time->wMonth = static_cast<WORD>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time->wDay = static_cast<WORD>(local.tm_mday);
  time->wHour = static_cast<WORD>(local.tm_hour);
  time->wMinute = static_cast<WORD>(local.tm_min);
  // A leap second reads as the second before it, as Windows has none.
  time->wSecond = static_cast<WORD>(std::min(local.tm_sec, 59));
  time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD bufferChars) {
  const char* value = name != nullptr ? ::getenv(standin::Utf16ToUtf8(name).c_str()) : nullptr;
  if (value == nullptr) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  const std::u16string text = standin::Utf8ToUtf16(value);
  if (buffer == nullptr || text.size() >= bufferChars) {
    return static_cast<DWORD>(text.size() + 1);
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = u'\0';
  return static_cast<DWORD>(text.size());
}

}  // namespace os
