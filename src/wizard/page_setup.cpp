// Page set-up: after a page has loaded, script puts in what depends on the
// run. Also the end of a successful wizard run.
#include "app/hosts.h"
#include "app/installer.h"
#include "app/registry_paths.h"
#include "app/string_ids.h"
#include "app/texts.h"
#include "companion/browser_launcher.h"
#include "install/brand_scripts.h"
#include "install/browser_settings.h"
#include "os/window.h"
#include "platform/registry.h"
#include "wizard/browser_primitives.h"
#include "wizard/page_script.h"

namespace vt {

void Installer::SetChecked(const Text& id, bool checked) {
  RunScript(u"document.getElementById('" + id + u"').checked=" + (checked ? u"true" : u"false"));
}

void Installer::SetEnabled(const Text& id, bool enabled) {
  RunScript(u"document.getElementById('" + id + u"').disabled=" + (enabled ? u"false" : u"true"));
}

void Installer::SetVisible(const Text& id, bool visible) {
  RunScript(u"document.getElementById('" + id + u"').style.visibility=\"" +
            (visible ? u"visible" : u"hidden") + u"\"");
}

void Installer::RunBrandPageScript(const Text& key) {
  Text script = BrandSetting(*this, key, Text());
  if (!script.empty()) {
    RunScript(script);
  }
}

void Installer::DocumentComplete(os::LPCWSTR loaded) {
  const Text url = SearchablePart(loaded != nullptr ? Text(loaded) : Text());
  if (Contains(url, u"vtinstall.htm")) {
    // Each failed check closes the wizard; the second runs even after the
    // first failed, and the set-up goes on while the closes wait in the queue.
    if (!CheckMachineWriteAccess(*this)) {
      os::PostMessageW(window, os::WM_CLOSE, 0, 0);
    }
    if (!CheckBrowserExtensions(*this)) {
      os::PostMessageW(window, os::WM_CLOSE, 0, 0);
    }
    SetChecked(u"closeie", options.closeBrowserWindows);
    SetChecked(u"sys", options.systemSearch);
    SetChecked(u"stats", options.usageStats);
    RunBrandPageScript(u"page1");
  }
  if (Contains(url, u"vtinstall2.htm")) {
    companionOffered = companion.EvaluateOffer();
    if (companionOffered) {
      SetVisible(u"finpar", false);
    } else {
      RunScript(u"document.getElementById('Next').value=\"" + LoadText(ids::kFinishButton) + u"\"");
    }
    RunBrandPageScript(u"page2");
  }
  if (Contains(url, u"vtinstall3.htm")) {
    SetChecked(u"InstallKWX", installCompanion);
    RunBrandPageScript(u"page3");
  }
  if (Contains(url, u"vtinstall4.htm")) {
    UpdateProgressPage();
  }
  if (Contains(url, u"vtinstall_err.htm") || Contains(url, u"kwxinstall_err.htm")) {
    // The text reaches the page as written: escaped for the script's string
    // literal and for HTML alike.
    RunScript(u"document.getElementById('data').innerHTML='" +
              ScriptStringLiteralBody(HtmlEscape(errorText)) + u"<br><br>'");
    RunBrandPageScript(u"pageerr");
  }
}

void Installer::FinishWizard() {
  const Text code = companionSucceeded ? u"dkwx" : u"di";
  const Text url = u"" VT_TOOLBAR_HOST "/tbredir?r=" + code + u"&l=" + GetLocale() + u"&v=4.0";
  const Text destination = BrandSetting(*this, u"successdest", url);
  if (options.machineInstall) {
    RegKey key;
    key.Create(os::HKEY_LOCAL_MACHINE, kSetupKey, os::KEY_READ | os::KEY_WRITE);
    key.SetString(u"WelcomePage", destination);
    key.Close();
  } else {
    OpenUrlInBrowser(destination);
  }
  os::PostMessageW(window, os::WM_CLOSE, 0, 0);
}

}  // namespace vt
