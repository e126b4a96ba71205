// Starting a program and waiting for it with a time limit.
#pragma once

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// True only when the program started, ended within the time-out and exited
// with code 0. A program still running at the time-out is ended with code 1.
bool RunProcessAndWait(const Text& path, const Text& arguments, os::DWORD timeout);

}  // namespace vt
