// The wizard: its window, the browser control hosted in it, the pages and
// their commands, the companion's progress page, and the two-phase close.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "base/options.h"
#include "companion/companion_job.h"
#include "install/install_sequence.h"
#include "os/browser.h"
#include "os/types.h"
#include "os/windowing.h"
#include "platform/text.h"
#include "wizard/message_loop.h"

namespace vt {

// The window and what lives in it; all of it goes with the window.
struct WizardFrame {
  os::HWND window = nullptr;
  // The child window that hosts the browser control; it owns the wizard's
  // message boxes.
  os::HWND hostWindow = nullptr;
  // The control the host window created; it goes with the host window.
  os::BrowserControl* browser = nullptr;
  os::DWORD eventCookie = 0;
  // The first close request has been seen.
  bool closing = false;
};

// What the pages have shown and the user has chosen.
struct PageState {
  bool companionOffered = false;
  bool installCompanion = true;
  bool companionSucceeded = false;
  // The companion's installer has reported its end: the page then shows
  // that end, whatever the download component reports after it.
  bool companionDone = false;
  os::LONG downloadProgress = 0;
  // The cancel question of the progress page is up.
  bool questionShowing = false;
  // The install has been run; it runs once in a wizard's life.
  bool installRan = false;
  // The Sitegrade choice has been made on page 2 in this run: the page shows
  // it again when it loads again.
  bool sitegradeChosen = false;
};

// Opens an address in the user's own browser; OpenUrlInBrowser unless a test
// says otherwise.
using PageOpener = std::function<bool(const Text&)>;

class Wizard : public os::BrowserEvents, public MessageFilter {
 public:
  // request: what the install gets when the user asks for it; its options
  // start as the command line gave them and change with the page commands.
  Wizard(InstallRequest request, std::shared_ptr<CompanionJob> companion,
         InstallFunction install = Install);
  ~Wizard() override;
  Wizard(const Wizard&) = delete;
  Wizard& operator=(const Wizard&) = delete;

  // Shows the wizard and runs the thread's message loop until the window is
  // gone; returns the loop's exit code.
  int Run(int showCommand);

  // The wizard window's messages (wizard_window.cpp).
  os::LRESULT HandleMessage(os::UINT message, os::WPARAM wParam, os::LPARAM lParam);
  // Sees every message of the loop first; true when the browser control
  // consumed it.
  bool PreTranslate(const os::MSG& message) override;

  // The browser control's events (navigation.cpp, page_setup.cpp).
  void BeforeNavigate2(os::LPCWSTR url, bool* cancel) override;
  void DocumentComplete(os::LPCWSTR url) override;
  void NewWindow(os::LPCWSTR url) override;

  // Primitive browser operations (browser_primitives.cpp).
  void Navigate(const Text& url);
  Text CurrentLocation();
  void RunScript(const Text& script);

  // Page scripting (page_setup.cpp).
  void SetChecked(const Text& id, bool checked);
  void SetEnabled(const Text& id, bool enabled);
  void SetVisible(const Text& id, bool visible);
  void RunBrandPageScript(const Text& key);
  void FinishWizard();

  // The companion progress page (progress_page.cpp).
  void OnDownloadProgress(os::LONG progress);
  void OnCompanionDone(bool success);
  void UpdateProgressPage();
  Text DownloadDetail();
  Text TimeDetail();

  InstallOptions& Options() { return request_.options; }
  // The text the error page shows: the install's failure.
  const Text& ErrorText() const { return errorText_; }
  void SetErrorText(Text text) { errorText_ = std::move(text); }
  CompanionJob& Companion() { return *companion_; }
  void OpenPagesWith(PageOpener opener) { openPage_ = std::move(opener); }

  WizardFrame frame;
  PageState pages;

 private:
  // False when the wizard cannot start (the user has been told why).
  bool OnCreate(os::HWND window);
  void OnClose();
  void HandleExit();
  void HandleInstall();
  // The install's wait for another install (lock_wait.cpp): the window
  // keeps answering meanwhile, and a close asked for ends the wait.
  os::DWORD WaitAnswering(os::HANDLE mutex, os::DWORD milliseconds);
  void StartCompanionInstaller();
  // An address that is not the program's own: a web address goes to the
  // user's browser, anything else nowhere.
  void HandOver(const Text& url);

  InstallRequest request_;
  std::shared_ptr<CompanionJob> companion_;
  InstallFunction install_;
  PageOpener openPage_;
  // Text of the install's failure, shown by the error page.
  Text errorText_;
  // What the run ends with once the window is gone: the code of a closed
  // wizard, unless the install could not run beside another.
  int exitCode_ = kExitWizardClosed;
  // While the install waits for another, inside the control's event: a
  // close is only noted, and carried out once the install has returned.
  bool waitingForLock_ = false;
  bool closeAsked_ = false;
};

}  // namespace vt
