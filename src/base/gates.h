// The platform gates: the oldest Windows and browser the program runs on.
#pragma once

#include "os/types.h"

namespace vt {

// Windows 2000 with Service Pack 3, Windows XP, or newer, from the version
// query's fields. Allocates nothing, so that the exported check, which runs
// without the program's start-up, can use it too.
constexpr bool IsSupportedWindowsVersion(os::DWORD major, os::DWORD minor,
                                         os::WORD servicePackMajor) {
  if (major != 5) {
    return major > 5;
  }
  return minor > 0 || servicePackMajor >= 3;
}

// The running system passes the Windows gate; false when it cannot be asked.
bool IsSupportedWindows();
// The browser's version number is at least 6.0.
bool IsSupportedBrowser();

}  // namespace vt
