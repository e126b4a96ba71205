// The installer: the one central object of a run. It holds the choices of
// the command line, the build's brand scripts and the outcome of the install,
// and in a wizard run it is also the wizard window: it receives the window's
// messages and the browser control's events.
#pragma once

#include "app/options.h"
#include "companion/companion_job.h"
#include "os/browser.h"
#include "os/types.h"
#include "os/windowing.h"
#include "platform/text.h"
#include "wizard/message_loop.h"

namespace vt {

class Installer : public os::BrowserEvents, public MessageFilter {
 public:
  explicit Installer(const Text& commandLine);
  ~Installer() override;
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;

  // The install sequence: S_OK, or E_FAIL with the failure's text in
  // errorText.
  virtual os::HRESULT Install();

  // The wizard window's messages (wizard_window.cpp).
  os::LRESULT HandleMessage(os::UINT message, os::WPARAM wParam, os::LPARAM lParam);
  // Sees every message of the loop first; true when the browser control
  // consumed it.
  bool PreTranslate(const os::MSG& message) override;

  // The browser control's events (navigation.cpp, page_setup.cpp).
  void BeforeNavigate2(os::LPCWSTR url, bool* cancel) override;
  void DocumentComplete(os::LPCWSTR url) override;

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

  InstallOptions options;
  // Text of the install's failure, shown by the wizard's error page.
  Text errorText;
  // The build's brand scripts, read once here.
  Text brandScripts;

  // The wizard window and the child window that hosts the browser control.
  // The host owns the installer's message boxes; in quiet runs there is none.
  os::HWND window = nullptr;
  os::HWND hostWindow = nullptr;
  // The control the host window created; it goes with the host window.
  os::BrowserControl* browser = nullptr;
  os::DWORD eventCookie = 0;
  // The first close request has been seen.
  bool closing = false;

  CompanionJob companion;
  bool companionOffered = false;
  bool installCompanion = true;
  bool companionSucceeded = false;
  os::LONG downloadProgress = 0;
  bool questionShowing = false;

 private:
  void OnCreate();
  void OnClose();
  void HandleExit();
  void HandleInstall();
};

}  // namespace vt
