#include "app/run.h"

#include "app/gates.h"
#include "app/installer.h"
#include "app/message_box.h"
#include "app/string_ids.h"
#include "install/search_defaults.h"
#include "os/dialogs.h"
#include "wizard/wizard_run.h"

namespace vt {

int Run(const Text& commandLine, int showCommand) {
  // The gates come before the command line is read, so their boxes show in
  // quiet runs too. A refused platform is reported to a calling installer as
  // such rather than as success.
  if (!IsSupportedWindows()) {
    ShowMessage(nullptr, ids::kOldWindowsText, ids::kOldWindowsCaption, os::MB_ICONEXCLAMATION);
    return kExitPlatformUnsupported;
  }
  if (!IsSupportedBrowser()) {
    ShowMessage(nullptr, ids::kOldBrowserText, ids::kOldBrowserCaption, os::MB_ICONEXCLAMATION);
    return kExitPlatformUnsupported;
  }

  Installer installer(commandLine);
  if (!installer.options.quiet) {
    return RunWizard(installer, showCommand);
  }
  if (installer.options.searchDefaultsOnly) {
    ApplySearchDefaults();
    return kExitSuccess;
  }
  // A quiet install shows nothing; its outcome goes to the caller through
  // the exit code.
  return os::SUCCEEDED(installer.Install()) ? kExitSuccess : kExitInstallFailure;
}

}  // namespace vt
