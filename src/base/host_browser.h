// What the program knows of the host browser: where it keeps its settings,
// its version and what depends on the version, the class of its frame
// windows.
#pragma once

#include "platform/text.h"

namespace vt {

// The browser's keys, relative to HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.
inline constexpr TextConstant kBrowserKey = u"Software\\Microsoft\\Internet Explorer";
inline constexpr TextConstant kBrowserMainKey = kBrowserKey + u"\\Main";

// The browser's version: the first four fields of its dotted "Version" text,
// fields being the runs of characters other than ".", each read with the
// runtime's wide-text-to-integer rule; a missing field is 0.
struct BrowserVersion {
  int major = 0;
  int minor = 0;
  int build = 0;
  int revision = 0;

  static BrowserVersion Parse(const Text& text);
  // major * 10000 + minor, in 32 bits that wrap.
  int Number() const;
  // Compared field by field, most significant first.
  bool AtLeast(const BrowserVersion& other) const;
};

// Thresholds on the version number.
inline constexpr int kSupportedBrowserNumber = 60000;     // the platform gate
inline constexpr int kScriptErrorSettingsNumber = 50005;  // script-error settings exist
inline constexpr int kBrowserFrameClassNumber = 70000;    // frames are "BrowserFrameClass"
// Thresholds on the whole version, for the search defaults.
inline constexpr BrowserVersion kSearchScopesVersion{7, 0, 0, 0};
inline constexpr BrowserVersion kGuidSearchScopeVersion{7, 0, 5270, 0};

// The browser's "Version" text, HKEY_CURRENT_USER first; "6.0" when empty.
Text BrowserVersionText();
BrowserVersion InstalledBrowserVersion();
int BrowserVersionNumber();

// The class of the browser's top-level frame windows.
Text BrowserFrameClass();

}  // namespace vt
