// Page set-up: after a page has loaded, script puts in what depends on the
// run. Also the end of a successful wizard run.
#include "base/hosts.h"
#include "base/registry_paths.h"
#include "base/string_ids.h"
#include "base/texts.h"
#include "install/brand_scripts.h"
#include "install/browser_settings.h"
#include "os/window.h"
#include "platform/registry.h"
#include "wizard/browser_primitives.h"
#include "wizard/page_script.h"
#include "wizard/wizard.h"

namespace vt {

void Wizard::SetChecked(const Text& id, bool checked) { RunScript(CheckedScript(id, checked)); }

void Wizard::SetEnabled(const Text& id, bool enabled) { RunScript(DisabledScript(id, enabled)); }

void Wizard::SetVisible(const Text& id, bool visible) { RunScript(VisibilityScript(id, visible)); }

void Wizard::RunBrandPageScript(const Text& key) {
  Text script = BrandSetting(request_.brandScripts, key, Text());
  if (!script.empty()) {
    RunScript(script);
  }
}

void Wizard::DocumentComplete(os::LPCWSTR loaded) {
  const Text url = SearchablePart(loaded != nullptr ? Text(loaded) : Text());
  if (Contains(url, u"vtinstall.htm")) {
    // Each failed check closes the wizard; the second runs even after the
    // first failed, and the set-up goes on while the closes wait in the queue.
    // The closes are posted only once both checks are done: a close posted
    // before the extensions question would be dispatched by the question's
    // own message loop and take the wizard down under the open question.
    const bool writable = CheckMachineWriteAccess(frame.hostWindow);
    const bool extensionsOn = CheckBrowserExtensions(request_.options.quiet, frame.hostWindow);
    for (const bool passed : {writable, extensionsOn}) {
      if (!passed) {
        os::PostMessageW(frame.window, os::WM_CLOSE, 0, 0);
      }
    }
    SetChecked(u"closeie", request_.options.closeBrowserWindows);
    SetChecked(u"sys", request_.options.systemSearch);
    SetChecked(u"stats", request_.options.usageStats);
    RunBrandPageScript(u"page1");
  }
  if (Contains(url, u"vtinstall2.htm")) {
    pages.companionOffered = companion_->EvaluateOffer();
    if (pages.companionOffered) {
      SetVisible(u"finpar", false);
    } else {
      RunScript(ButtonTextScript(u"Next", LoadText(ids::kFinishButton)));
    }
    // Shown again: the earlier choice, and Next that it enabled.
    if (pages.sitegradeChosen) {
      SetChecked(request_.options.enableSitegrade ? u"adv1" : u"adv0", true);
      SetEnabled(u"Next", true);
    }
    RunBrandPageScript(u"page2");
  }
  if (Contains(url, u"vtinstall3.htm")) {
    SetChecked(u"InstallKWX", pages.installCompanion);
    RunBrandPageScript(u"page3");
  }
  if (Contains(url, u"vtinstall4.htm")) {
    UpdateProgressPage();
  }
  if (Contains(url, u"vtinstall_err.htm") || Contains(url, u"kwxinstall_err.htm")) {
    RunScript(ErrorTextScript(errorText_));
    RunBrandPageScript(u"pageerr");
  }
}

void Wizard::FinishWizard() {
  const Text code = pages.companionSucceeded ? u"dkwx" : u"di";
  const Text url = u"" VT_TOOLBAR_HOST "/tbredir?r=" + code + u"&l=" + request_.locale + u"&v=4.0";
  const Text destination = BrandSetting(request_.brandScripts, u"successdest", url);
  if (request_.options.machineInstall) {
    RegKey key(os::HKEY_LOCAL_MACHINE, kSetupKey, os::KEY_READ | os::KEY_WRITE);
    key.SetString(u"WelcomePage", destination, Terminator::kStored);
  } else {
    openPage_(destination);
  }
  os::PostMessageW(frame.window, os::WM_CLOSE, 0, 0);
}

}  // namespace vt
