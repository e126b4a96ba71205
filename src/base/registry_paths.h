// Registry paths shared by the installer's steps. Folder-like paths end with
// a backslash so that names can be appended directly.
#pragma once

#include "platform/text.h"

namespace vt {

inline constexpr TextConstant kBarClientRoot = u"Software\\Vantor\\BarClient\\";
inline constexpr TextConstant kBarClientVersionKey = kBarClientRoot + u"1.1\\";
inline constexpr TextConstant kBarClientOptionsKey = kBarClientVersionKey + u"Options\\";
inline constexpr TextConstant kToolbarRoot = u"Software\\Vantor\\Vantor Toolbar\\";
inline constexpr TextConstant kToolbarVersionKey = kToolbarRoot + u"4.0\\";
inline constexpr TextConstant kBrandingKey = kToolbarRoot + u"Branding\\";
inline constexpr TextConstant kOptionsKey = kToolbarVersionKey + u"Options\\";
inline constexpr TextConstant kSetupKey = kToolbarVersionKey + u"Setup\\";
inline constexpr TextConstant kToolbarFileBase = u"VantorToolbar";
// The program's folder under program files.
inline constexpr TextConstant kProductFolder = u"Vantor";

}  // namespace vt
