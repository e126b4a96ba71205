#include "base/gates.h"

#include "base/host_browser.h"
#include "os/system.h"

namespace vt {

bool IsSupportedWindows() {
  os::OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  return os::GetVersionExW(&info) &&
         IsSupportedWindowsVersion(info.dwMajorVersion, info.dwMinorVersion,
                                   info.wServicePackMajor);
}

bool IsSupportedBrowser() { return BrowserVersionNumber() >= kSupportedBrowserNumber; }

}  // namespace vt
