#include "app/run.h"

#include "base/exit_codes.h"
#include "base/gates.h"
#include "base/install_log.h"
#include "base/message_box.h"
#include "base/options.h"
#include "base/string_ids.h"
#include "base/texts.h"
#include "companion/companion_job.h"
#include "companion/compatibility_check.h"
#include "install/install_sequence.h"
#include "install/search_defaults.h"
#include "os/dialogs.h"
#include "wizard/wizard.h"

namespace vt {

namespace {

int RunChecked(const Text& commandLine, int showCommand) {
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

  const Text locale = GetLocale();
  InstallRequest request{ReadInstallOptions(commandLine, locale), ReadTextResource(u"BRANDSCRIPTS"),
                         locale, nullptr};
  if (!request.options.quiet) {
    Wizard wizard(std::move(request), CompanionJob::Create());
    return wizard.Run(showCommand);
  }
  if (request.options.searchDefaultsOnly) {
    ApplySearchDefaults();
    return kExitSuccess;
  }
  // A quiet install shows nothing; its outcome goes to the caller through
  // the exit code.
  return Install(request).Succeeded() ? kExitSuccess : kExitInstallFailure;
}

}  // namespace

// Every run, whichever way it ends, leaves its start and its exit code in
// the install log.
int Run(const Text& commandLine, int showCommand) {
  InstallLog log;
  log.Start(commandLine, IsUserAdministrator());
  const int exitCode = RunChecked(commandLine, showCommand);
  log.Exit(exitCode);
  return exitCode;
}

}  // namespace vt
