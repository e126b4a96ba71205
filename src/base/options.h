// The installer's choices, read once from the command line.
#pragma once

#include "platform/text.h"

namespace vt {

struct InstallOptions {
  bool enableSitegrade = false;
  bool quiet = false;
  bool searchDefaultsOnly = false;
  bool oem = false;
  bool closeBrowserWindows = false;
  bool systemSearch = false;
  bool usageStats = false;
  bool needsDictionary = false;
  bool machineInstall = false;
  Text targetHome;
};

// A switch is given when its text occurs anywhere in the line, compared
// case-sensitively; nothing is tokenised.
bool HasSwitch(const Text& commandLine, const Text& option);
// The text after the first "/s:" up to the next space, when it is 2 or 3
// characters long; empty otherwise.
Text TargetHomeSwitch(const Text& commandLine);
// Fills every field from the command line and the build's locale. Wizard
// runs start from fixed values whatever the quiet-only switches say.
InstallOptions ReadInstallOptions(const Text& commandLine, const Text& locale);

}  // namespace vt
