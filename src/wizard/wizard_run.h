// The wizard run: the window, its pages and the thread's message loop.
#pragma once

namespace vt {

class Installer;

// Shows the wizard and runs the message loop until the window is gone;
// returns the loop's exit code.
int RunWizard(Installer& installer, int showCommand);

}  // namespace vt
