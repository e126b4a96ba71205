// The companion job's messages to the wizard window, both posted, wParam
// unused.
#pragma once

#include "os/types.h"

namespace vt {

// lParam: 1 or more the companion download's percentage, -1 no news,
// -2 download complete, -3 download failed.
inline constexpr os::UINT WM_DOWNLOAD_PROGRESS = 0x9000;
inline constexpr os::LONG kDownloadNoNews = -1;
inline constexpr os::LONG kDownloadComplete = -2;
inline constexpr os::LONG kDownloadFailed = -3;
// lParam non-zero when the companion installer exited with code 0.
inline constexpr os::UINT WM_COMPANION_DONE = 0x9001;

}  // namespace vt
