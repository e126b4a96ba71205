// The install: every step in its fixed order, on the calling thread, ending
// at the first failure that matters.
#pragma once

#include <functional>

#include "base/exit_codes.h"
#include "base/options.h"
#include "install/install_lock.h"
#include "os/types.h"
#include "platform/text.h"

namespace vt {

// Everything an install needs, handed in whole.
struct InstallRequest {
  InstallOptions options;
  // The build's brand scripts.
  Text brandScripts;
  // The build's language code.
  Text locale;
  // Owns the install's message boxes; none in quiet runs.
  os::HWND owner = nullptr;
  // How the wait for another install is done: a window's thread keeps its
  // window answering meanwhile; empty, WaitForSingleObject.
  InstallLock::WaitFunction waitForLock;
  // The folder of the run's install log (InstallLog::FolderFor); empty: the
  // user's temporary folder.
  Text logFolder;
};

// How an install ended: S_OK; E_FAIL with the string id of the text that
// tells the user why; or, when another install held the machine for longer
// than this one would wait, ERROR_INSTALL_ALREADY_RUNNING as an HRESULT.
struct InstallOutcome {
  static constexpr os::HRESULT kAlreadyRunning =
      static_cast<os::HRESULT>(0x80070000u | kExitInstallAlreadyRunning);

  os::HRESULT result = os::S_OK;
  os::UINT failureText = 0;

  bool Succeeded() const { return os::SUCCEEDED(result); }
  bool AlreadyRunning() const { return result == kAlreadyRunning; }
  // What a quiet run ends with.
  int ExitCode() const {
    return Succeeded() ? kExitSuccess
                       : (AlreadyRunning() ? kExitInstallAlreadyRunning : kExitInstallFailure);
  }
  static InstallOutcome Success() { return InstallOutcome{}; }
  static InstallOutcome Failure(os::UINT text) { return InstallOutcome{os::E_FAIL, text}; }
};

InstallOutcome Install(const InstallRequest& request);

// The install as its callers hold it, so that a test can hand in another.
using InstallFunction = std::function<InstallOutcome(const InstallRequest&)>;

// Sets "ExeInstallSucceeded" under the machine's setup key: 0 at the start of
// a "/m" install, 1 once it has run to its end.
void ReportExeInstall(bool done);

}  // namespace vt
