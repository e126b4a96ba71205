// The running program's module: where its resources live.
#pragma once

#include "os/types.h"

namespace vt {

// The instance handle the entry point was given; the program's own module
// when the entry point has not run (tests, or code loaded by another program).
os::HMODULE OwnModule();
void SetOwnModule(os::HMODULE module);

}  // namespace vt
