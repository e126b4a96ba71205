// The exit codes a calling installer reads.
#pragma once

namespace vt {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitWizardClosed = 1;
inline constexpr int kExitInstallFailure = 1603;         // ERROR_INSTALL_FAILURE
inline constexpr int kExitInstallAlreadyRunning = 1618;  // ERROR_INSTALL_ALREADY_RUNNING
inline constexpr int kExitPlatformUnsupported = 1633;    // ERROR_INSTALL_PLATFORM_UNSUPPORTED

}  // namespace vt
