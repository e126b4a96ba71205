// The install sequence itself is Installer::Install (app/installer.h); this
// header holds what it shares with the rest of the program.
#pragma once

namespace vt {

// Sets "ExeInstallSucceeded" under the machine's setup key: 0 at the start of
// a "/m" install, 1 once it has run to its end.
void ReportExeInstall(bool done);

}  // namespace vt
