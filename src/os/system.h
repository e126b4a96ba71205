// Version information and the clock of the running system.
#pragma once

#include "os/types.h"

namespace os {

BOOL GetVersionExW(OSVERSIONINFOEXW* info);
// The current date and time in the system's time zone.
void GetLocalTime(SYSTEMTIME* time);

}  // namespace os
