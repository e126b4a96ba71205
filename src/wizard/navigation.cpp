// The page commands: every button and check box of the pages navigates to a
// command word, which is caught here before anything loads.
#include "base/message_box.h"
#include "base/string_ids.h"
#include "base/texts.h"
#include "install/brand_scripts.h"
#include "os/dialogs.h"
#include "os/window.h"
#include "wizard/browser_primitives.h"
#include "wizard/wizard.h"

namespace vt {

namespace {

// The pages that lead up to the install.
bool IsPageBeforeInstall(const Text& url) {
  return Contains(url, u"vtinstall.htm") || Contains(url, u"vtinstall2.htm") ||
         Contains(url, u"vtinstall3.htm");
}

}  // namespace

void Wizard::BeforeNavigate2(os::LPCWSTR target, bool* cancel) {
  const Text url = SearchablePart(target != nullptr ? Text(target) : Text());
  // Once the install has run, the pages before it are history: the keys and
  // buttons that go back are kept from the control, and a history navigation
  // that still arrives goes nowhere, so that no page can run the install a
  // second time.
  if ((pages.installRan && IsPageBeforeInstall(url)) || waitingForLock_) {
    // Also while the install waits for another: it runs inside an event of
    // the page that asked for it.
    *cancel = true;
    return;
  }
  // The first word found decides, in this order: "__install" and
  // "__InstallKWX" differ in case, and "__sys1"/"__stats1" are found by
  // their shorter forms, which then look for the "1".
  if (Contains(url, u"__exit")) {
    *cancel = true;
    HandleExit();
  } else if (Contains(url, u"__adv0")) {
    *cancel = true;
    request_.options.enableSitegrade = false;
    SetEnabled(u"Next", true);
  } else if (Contains(url, u"__adv1")) {
    *cancel = true;
    request_.options.enableSitegrade = true;
    SetEnabled(u"Next", true);
  } else if (Contains(url, u"__ie0")) {
    *cancel = true;
    request_.options.closeBrowserWindows = false;
  } else if (Contains(url, u"__ie1")) {
    *cancel = true;
    request_.options.closeBrowserWindows = true;
  } else if (Contains(url, u"__help")) {
    *cancel = true;
    ShowMessage(frame.hostWindow, ids::kHelpText, ids::kInstallerName,
                os::MB_OK | os::MB_ICONINFORMATION);
  } else if (Contains(url, u"__install")) {
    *cancel = true;
    HandleInstall();
  } else if (Contains(url, u"__offer_install")) {
    *cancel = true;
    StartCompanionInstaller();
  } else if (Contains(url, u"__sys")) {
    *cancel = true;
    request_.options.systemSearch = Contains(url, u"__sys1");
  } else if (Contains(url, u"__stats")) {
    *cancel = true;
    request_.options.usageStats = Contains(url, u"__stats1");
  } else if (Contains(url, u"vtinstall3.htm")) {
    // Without an offer there is no third page: Next installs at once.
    if (!pages.companionOffered) {
      *cancel = true;
      Navigate(ResourceUrl(u"__install"));
    }
  } else if (Contains(url, u"vtinstall4.htm")) {
    // The progress page loads; only kept away from the next test.
  } else if (Contains(url, u"__InstallKWX")) {
    *cancel = true;
    pages.installCompanion = Contains(url, u"__InstallKWX1");
  }
}

void Wizard::StartCompanionInstaller() {
  companion_->StartInstaller(CompanionArguments(BrandId(request_.brandScripts)));
}

void Wizard::HandleExit() {
  const Text location = SearchablePart(CurrentLocation());
  if (Contains(location, u"vtinstall4.htm")) {
    if (pages.companionSucceeded) {
      FinishWizard();
      return;
    }
    pages.questionShowing = true;
    int answer = ShowMessage(frame.hostWindow, ids::kCancelCompanionQuestion,
                             ids::kCancelCompanionCaption, os::MB_YESNO | os::MB_ICONQUESTION);
    pages.questionShowing = false;
    if (answer == os::IDYES) {
      FinishWizard();
    } else {
      UpdateProgressPage();
    }
  } else if (Contains(location, u"kwxinstall_err.htm")) {
    FinishWizard();
  } else {
    os::PostMessageW(frame.window, os::WM_CLOSE, 0, 0);
  }
}

void Wizard::HandleInstall() {
  if (pages.installRan) {
    return;
  }
  pages.installRan = true;
  InstallRequest request = request_;
  request.owner = frame.hostWindow;
  request.waitForLock = [this](os::HANDLE mutex, os::DWORD milliseconds) {
    return WaitAnswering(mutex, milliseconds);
  };
  const InstallOutcome outcome = install_(request);
  if (closeAsked_) {
    // Closed while it waited for another install: nothing was installed,
    // and the close asked for comes now.
    exitCode_ = kExitInstallAlreadyRunning;
    os::PostMessageW(frame.window, os::WM_CLOSE, 0, 0);
  } else if (outcome.AlreadyRunning()) {
    // Another install kept the machine past the wait: nothing was done, and
    // the run ends with the code a calling installer knows for that.
    ShowMessage(frame.hostWindow, outcome.failureText, ids::kAlreadyRunningCaption,
                os::MB_OK | os::MB_ICONEXCLAMATION);
    exitCode_ = kExitInstallAlreadyRunning;
    os::PostMessageW(frame.window, os::WM_CLOSE, 0, 0);
  } else if (!outcome.Succeeded()) {
    errorText_ = LoadText(outcome.failureText);
    Navigate(ResourceUrl(u"/vtinstall_err.htm"));
  } else if (pages.companionOffered && pages.installCompanion) {
    Navigate(ResourceUrl(u"/vtinstall4.htm"));
  } else {
    FinishWizard();
  }
}

}  // namespace vt
