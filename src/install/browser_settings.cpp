#include "install/browser_settings.h"

#include <string>

#include "app/gates.h"
#include "app/installer.h"
#include "app/message_box.h"
#include "app/string_ids.h"
#include "os/dialogs.h"
#include "os/process.h"
#include "platform/registry.h"

namespace vt {

namespace {

const Text kMainKey = u"Software\\Microsoft\\Internet Explorer\\Main";
const Text kErrorDialogValue = u"Error Dlg Displayed On Every Error";
const Text kScriptDebuggerValue = u"Disable Script Debugger";
const Text kExtensionsKey = u"SOFTWARE\\Microsoft\\Internet Explorer\\Main";
const Text kExtensionsValue = u"Enable Browser Extensions";
// Written without a trailing backslash, unlike the shared path constants.
const Text kWriteProbeKey = u"SOFTWARE\\Vantor\\BarClient";
const Text kWriteProbeValue = u"test";

// Browsers before this version have no script-error settings to change.
constexpr int kScriptErrorBrowser = 50005;

Text WithDefault(const Text& text, const Text& whenEmpty) {
  return text.empty() ? whenEmpty : text;
}

Text Decimal(int number) {
  std::string digits = std::to_string(number);
  return Text(digits.begin(), digits.end());
}

}  // namespace

bool ScriptErrorSettingsNeedChange() {
  Text errorDialog =
      WithDefault(ReadStringValue(os::HKEY_CURRENT_USER, kMainKey, kErrorDialogValue), u"no");
  if (!EqualsIgnoreCase(errorDialog, u"no")) {
    return true;
  }
  Text debuggerOff =
      WithDefault(ReadStringValue(os::HKEY_CURRENT_USER, kMainKey, kScriptDebuggerValue), u"yes");
  return !EqualsIgnoreCase(debuggerOff, u"yes");
}

void DisableScriptErrors() {
  WriteStringValue(os::HKEY_CURRENT_USER, kMainKey, kErrorDialogValue, u"no");
  WriteStringValue(os::HKEY_CURRENT_USER, kMainKey, kScriptDebuggerValue, u"yes");
}

void ApplyScriptErrorSettings(Installer& installer) {
  if (BrowserVersionNumber() < kScriptErrorBrowser || !ScriptErrorSettingsNeedChange()) {
    return;
  }
  if (!installer.options.quiet &&
      ShowMessage(installer.hostWindow, ids::kScriptErrorsQuestion, ids::kScriptErrorsCaption,
                  os::MB_YESNO | os::MB_ICONQUESTION) != os::IDYES) {
    return;
  }
  DisableScriptErrors();
}

bool CheckMachineWriteAccess(Installer& installer) {
  const Text written = Decimal(os::Rand() % 5000000);
  if (WriteStringValue(os::HKEY_LOCAL_MACHINE, kWriteProbeKey, kWriteProbeValue, written) &&
      ReadStringValue(os::HKEY_LOCAL_MACHINE, kWriteProbeKey, kWriteProbeValue) == written) {
    return true;
  }
  ShowMessage(installer.hostWindow, ids::kNoAccessText, ids::kNoAccessCaption,
              os::MB_ICONEXCLAMATION);
  return false;
}

bool CheckBrowserExtensions(Installer& installer) {
  Text enabled =
      ToLowerAscii(ReadStringValue(os::HKEY_CURRENT_USER, kExtensionsKey, kExtensionsValue));
  if (enabled != u"no" || installer.options.quiet) {
    return true;
  }
  return ShowMessage(installer.hostWindow, ids::kExtensionsQuestion, ids::kExtensionsCaption,
                     os::MB_YESNO | os::MB_ICONQUESTION | os::MB_HELP) == os::IDYES;
}

void EnableBrowserExtensions() {
  WriteStringValue(os::HKEY_CURRENT_USER, kExtensionsKey, kExtensionsValue, u"yes");
}

}  // namespace vt
