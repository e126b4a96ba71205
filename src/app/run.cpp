#include "app/run.h"

#include "base/browser_launcher.h"
#include "base/elevation.h"
#include "base/exit_codes.h"
#include "base/gates.h"
#include "base/install_log.h"
#include "base/message_box.h"
#include "base/options.h"
#include "base/page_requests.h"
#include "base/string_ids.h"
#include "base/system_account.h"
#include "base/texts.h"
#include "companion/companion_job.h"
#include "companion/compatibility_check.h"
#include "install/install_sequence.h"
#include "install/search_defaults.h"
#include "os/com.h"
#include "os/dialogs.h"
#include "os/files.h"
#include "wizard/browser_host.h"
#include "wizard/wizard.h"

namespace vt {

namespace {

// A wizard run with an administrator's filtered token would refuse its own
// user at the first page's write check. It asks for the elevated token by
// starting an elevated copy of itself, which runs the wizard in the same
// user's profile; this run then ends with the copy's exit code. When the
// user declines, the wizard runs here with the filtered token. True when
// the copy ran.
bool RanElevatedCopy(InstallLog& log, const Text& commandLine, int showCommand, int* exitCode) {
  const ElevatedRun run = RunElevatedCopy(commandLine, showCommand);
  // Lines built by appending: GCC 12 at -O3 reports a false -Wrestrict
  // overlap in `literal + Text&&`.
  Text line = u"elevated copy: ";
  switch (run.outcome) {
    case ElevatedRun::kRan:
      line += u"ended with exit code ";
      line += DecimalText(run.exitCode);
      log.Write(line);
      *exitCode = run.exitCode;
      return true;
    case ElevatedRun::kDeclined:
      line += u"declined by the user";
      break;
    case ElevatedRun::kFailed:
      line += u"could not be started, error ";
      line += DecimalText(static_cast<unsigned>(run.error));
      break;
  }
  line += u"; the wizard runs not elevated";
  log.Write(line);
  return false;
}

// The elevated copy takes the first process's page pipe at once, while that
// process surely waits for it. Without it the copy's pages are dropped.
void ConnectToFirstProcess(InstallLog& log, const Text& commandLine) {
  const PageHandOff handOff = PageHandOffOf(commandLine);
  if (handOff.empty() || ConnectPageRequests(handOff)) {
    return;
  }
  Text line = u"page hand-off: the first process's pipe could not be taken, error ";
  line += DecimalText(static_cast<long long>(os::GetLastError()));
  line += u"; no page will be opened";
  log.Write(line);
}

// A machine run of an administrator, and any run as SYSTEM (whose temporary
// folder users may write on older systems), logs where only administrators
// may write; a limited user's run, which can do nothing the user could not,
// keeps its log in the user's temporary folder, where the user finds it.
bool LogsAsMachineRun(const Text& commandLine) {
  return (HasSwitch(commandLine, u"/m") && IsUserAdministrator()) || RunsAsSystem();
}

int RunChecked(InstallLog& log, const Text& commandLine, int showCommand) {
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
  InstallRequest request{ReadInstallOptions(commandLine, locale),
                         ReadTextResource(u"BRANDSCRIPTS"),
                         locale,
                         nullptr,
                         {},
                         log.Folder()};
  const bool elevatedCopy = IsElevatedCopy(commandLine);
  const TokenKind token = CurrentTokenKind();
  SetElevatedProcess(elevatedCopy || token == TokenKind::kFull);
  if (!request.options.quiet) {
    ConnectToFirstProcess(log, commandLine);
    int exitCode = kExitInstallFailure;
    if (ShouldStartElevatedCopy(request.options.quiet, token, elevatedCopy) &&
        RanElevatedCopy(log, commandLine, showCommand, &exitCode)) {
      return exitCode;
    }
    Wizard wizard(std::move(request), CompanionJob::Create());
    return wizard.Run(showCommand);
  }
  if (request.options.searchDefaultsOnly) {
    ApplySearchDefaults();
    return kExitSuccess;
  }
  // A quiet install shows nothing; its outcome goes to the caller through
  // the exit code.
  return Install(request).ExitCode();
}

// The program's windows and the browser control live in a single-threaded
// apartment; without it, or without the host's window class, no run can go
// on, and the log says which failed.
int RunInApartment(InstallLog& log, const Text& commandLine, int showCommand) {
  const os::HRESULT apartment = os::CoInitialize(nullptr);
  if (os::FAILED(apartment)) {
    log.StepResult(u"enter the apartment", apartment);
    return kExitInstallFailure;
  }
  int result = kExitInstallFailure;
  if (log.Step(u"register the browser host", RegisterBrowserHost())) {
    result = RunChecked(log, commandLine, showCommand);
  }
  os::CoUninitialize();
  return result;
}

}  // namespace

// Every run, whichever way it ends, leaves its start and its exit code in
// the install log.
int Run(const Text& commandLine, int showCommand) {
  InstallLog log(InstallLog::FolderFor(LogsAsMachineRun(commandLine)));
  log.Start(commandLine, IsUserAdministrator());
  const int exitCode = RunInApartment(log, commandLine, showCommand);
  // A failed install with a filtered token most likely failed for it.
  const bool filtered =
      exitCode == kExitInstallFailure && CurrentTokenKind() == TokenKind::kLimited;
  Text why;
  if (filtered) {
    why = u"not elevated: an administrator's filtered token";
  } else if (exitCode == kExitInstallAlreadyRunning) {
    why = u"another install is running";
  }
  log.Exit(exitCode, why);
  return exitCode;
}

}  // namespace vt
