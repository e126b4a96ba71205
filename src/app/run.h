// Run control: the platform gates, then one of the three runs.
#pragma once

#include "platform/text.h"

namespace vt {

// Exit codes a calling installer reads.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitWizardClosed = 1;
inline constexpr int kExitInstallFailure = 1603;       // ERROR_INSTALL_FAILURE
inline constexpr int kExitPlatformUnsupported = 1633;  // ERROR_INSTALL_PLATFORM_UNSUPPORTED

int Run(const Text& commandLine, int showCommand);

}  // namespace vt
