// The platform gates and the browser version they read.
#pragma once

#include "platform/text.h"

namespace vt {

// Windows 2000 with Service Pack 3, Windows XP, or newer.
bool IsSupportedWindows();
// The browser's "Version" text, HKEY_CURRENT_USER first; "6.0" when empty.
Text BrowserVersionText();
// major * 10000 + minor of the version text.
int BrowserVersionNumber();
int VersionNumberOf(const Text& versionText);
bool IsSupportedBrowser();

inline constexpr int kMinimumBrowser = 60000;

}  // namespace vt
