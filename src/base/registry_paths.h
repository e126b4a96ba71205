// Registry paths shared by the installer's steps. Folder-like paths end with
// a backslash so that names can be appended directly.
#pragma once

#include "platform/text.h"

namespace vt {

inline const Text kBarClientRoot = u"Software\\Vantor\\BarClient\\";
inline const Text kBarClientVersionKey = kBarClientRoot + u"1.1\\";
inline const Text kBarClientOptionsKey = kBarClientVersionKey + u"Options\\";
inline const Text kToolbarRoot = u"Software\\Vantor\\Vantor Toolbar\\";
inline const Text kToolbarVersionKey = kToolbarRoot + u"4.0\\";
inline const Text kBrandingKey = kToolbarRoot + u"Branding\\";
inline const Text kOptionsKey = kToolbarVersionKey + u"Options\\";
inline const Text kSetupKey = kToolbarVersionKey + u"Setup\\";
inline const Text kToolbarFileBase = u"VantorToolbar";

}  // namespace vt
