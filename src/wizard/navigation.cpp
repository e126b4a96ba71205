// The page commands: every button and check box of the pages navigates to a
// command word, which is caught here before anything loads.
#include "base/message_box.h"
#include "base/string_ids.h"
#include "base/texts.h"
#include "install/brand_scripts.h"
#include "os/dialogs.h"
#include "os/window.h"
#include "wizard/browser_primitives.h"
#include "wizard/own_address.h"
#include "wizard/wizard.h"

namespace vt {

namespace {

// The pages that lead up to the install.
bool IsPageBeforeInstall(const Text& url) {
  return Contains(url, u"vtinstall.htm") || Contains(url, u"vtinstall2.htm") ||
         Contains(url, u"vtinstall3.htm");
}

// The page an address shows: its resource name, without the program's
// prefix, query or fragment; empty for a command or a foreign address.
Text PageOf(const Text& searchable) {
  if (searchable.empty() || searchable[0] != u'/') {
    return Text();
  }
  const std::size_t end = searchable.find_first_of(u"?#");
  Text page = searchable.substr(1, end == Text::npos ? Text::npos : end - 1);
  for (char16_t& c : page) {
    c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  }
  return page;
}

}  // namespace

void Wizard::HandOver(const Text& url) {
  if (IsWebAddress(url)) {
    openPage_(url);
  }
}

void Wizard::NewWindow(os::LPCWSTR target) {
  // The control has refused the window already; a web page the page wanted
  // to show opens in the user's browser, without this process's rights.
  HandOver(target != nullptr ? Text(target) : Text());
}

void Wizard::BeforeNavigate2(os::LPCWSTR target, bool* cancel) {
  const Text address = target != nullptr ? Text(target) : Text();
  if (address == u"about:blank") {
    // The empty page the host window starts on.
    return;
  }
  // Only the program's own pages load, and only they carry commands: a
  // typed address, a link or a script's navigation anywhere else goes no
  // further than this window, and never runs a command whatever it ends with.
  if (!IsOwnAddress(address)) {
    *cancel = true;
    HandOver(address);
    return;
  }
  const Text url = SearchablePart(address);
  // A navigation to the page already shown would show its HTML defaults
  // rather than the choices the options hold: the page stays as it is.
  const Text page = PageOf(url);
  if (!page.empty() && page == PageOf(SearchablePart(CurrentLocation()))) {
    *cancel = true;
    return;
  }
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
    pages.sitegradeChosen = true;
    SetEnabled(u"Next", true);
  } else if (Contains(url, u"__adv1")) {
    *cancel = true;
    request_.options.enableSitegrade = true;
    pages.sitegradeChosen = true;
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
