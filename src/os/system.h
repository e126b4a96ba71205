// Version information of the running system.
#pragma once

#include "os/types.h"

namespace os {

BOOL GetVersionExW(OSVERSIONINFOEXW* info);

}  // namespace os
