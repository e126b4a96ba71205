// The program's entry, called by the backend's process start-up.
#pragma once

#include "os/types.h"

namespace vt {

// commandLine is the process's command line without the program's own name.
int wWinMain(os::HINSTANCE instance, os::HINSTANCE previous, os::LPWSTR commandLine,
             int showCommand);

}  // namespace vt
