#include "install/browser_settings.h"

#include "base/host_browser.h"
#include "base/message_box.h"
#include "base/string_ids.h"
#include "os/dialogs.h"
#include "os/process.h"
#include "platform/registry.h"

namespace vt {

namespace {

constexpr const auto& kMainKey = kBrowserMainKey;
constexpr TextConstant kErrorDialogValue = u"Error Dlg Displayed On Every Error";
constexpr TextConstant kScriptDebuggerValue = u"Disable Script Debugger";
constexpr TextConstant kExtensionsKey = u"SOFTWARE\\Microsoft\\Internet Explorer\\Main";
constexpr TextConstant kExtensionsValue = u"Enable Browser Extensions";
// Written without a trailing backslash, unlike the shared path constants.
constexpr TextConstant kWriteProbeKey = u"SOFTWARE\\Vantor\\BarClient";
constexpr TextConstant kWriteProbeValue = u"test";

Text WithDefault(const Text& text, const Text& whenEmpty) {
  return text.empty() ? whenEmpty : text;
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
  WriteStringValue(os::HKEY_CURRENT_USER, kMainKey, kErrorDialogValue, u"no", Terminator::kOmitted);
  WriteStringValue(os::HKEY_CURRENT_USER, kMainKey, kScriptDebuggerValue, u"yes",
                   Terminator::kOmitted);
}

bool ScriptErrorsToTurnOff(bool quiet, os::HWND owner) {
  if (BrowserVersionNumber() < kScriptErrorSettingsNumber || !ScriptErrorSettingsNeedChange()) {
    return false;
  }
  return quiet || ShowMessage(owner, ids::kScriptErrorsQuestion, ids::kScriptErrorsCaption,
                              os::MB_YESNO | os::MB_ICONQUESTION) == os::IDYES;
}

void ApplyScriptErrorSettings(bool quiet, os::HWND owner) {
  if (ScriptErrorsToTurnOff(quiet, owner)) {
    DisableScriptErrors();
  }
}

bool CheckMachineWriteAccess(os::HWND owner) {
  const Text written = DecimalText(os::Rand() % 5000000);
  if (WriteStringValue(os::HKEY_LOCAL_MACHINE, kWriteProbeKey, kWriteProbeValue, written,
                       Terminator::kOmitted) &&
      ReadStringValue(os::HKEY_LOCAL_MACHINE, kWriteProbeKey, kWriteProbeValue) == written) {
    return true;
  }
  ShowMessage(owner, ids::kNoAccessText, ids::kNoAccessCaption, os::MB_ICONEXCLAMATION);
  return false;
}

bool CheckBrowserExtensions(bool quiet, os::HWND owner) {
  Text enabled =
      ToLowerAscii(ReadStringValue(os::HKEY_CURRENT_USER, kExtensionsKey, kExtensionsValue));
  if (enabled != u"no" || quiet) {
    return true;
  }
  return ShowMessage(owner, ids::kExtensionsQuestion, ids::kExtensionsCaption,
                     os::MB_YESNO | os::MB_ICONQUESTION | os::MB_HELP) == os::IDYES;
}

void EnableBrowserExtensions() {
  WriteStringValue(os::HKEY_CURRENT_USER, kExtensionsKey, kExtensionsValue, u"yes",
                   Terminator::kOmitted);
}

}  // namespace vt
