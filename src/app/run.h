// Run control: the apartment and the host's window class, the platform
// gates, then one of the three runs, each run logged.
#pragma once

#include "platform/text.h"

namespace vt {

// The process's exit code (base/exit_codes.h).
int Run(const Text& commandLine, int showCommand);

}  // namespace vt
