// The browser settings the install checks and changes, in the paths that ask
// no question. Runs against the stand-in and, cross-built, on Windows.
#include <gtest/gtest.h>

#include "install/browser_settings.h"
#include "os/registry.h"
#include "platform/registry.h"
#include "support/scratch.h"
#include "unit/install_test_support.h"

namespace vt {
namespace {

using test::Absent;
using test::Narrow;
using test::ReadBack;
using test::Sz;

const Text kMain = u"Software\\Microsoft\\Internet Explorer\\Main";
const Text kErrorDialog = u"Error Dlg Displayed On Every Error";
const Text kDebugger = u"Disable Script Debugger";
const Text kExtensions = u"Enable Browser Extensions";
const Text kBrowserKey = u"Software\\Microsoft\\Internet Explorer";
const Text kProbeKey = u"SOFTWARE\\Vantor\\BarClient";

class BrowserSettings : public ::testing::Test {
 protected:
  BrowserSettings() { Forget(); }
  ~BrowserSettings() override { Forget(); }

  // On Windows these values are the machine's own; start and end without them.
  static void Forget() {
    for (const Text& name : {kErrorDialog, kDebugger, kExtensions}) {
      DeleteValue(os::HKEY_CURRENT_USER, kMain, name);
    }
    DeleteValue(os::HKEY_CURRENT_USER, kBrowserKey, u"Version");
    DeleteValue(os::HKEY_LOCAL_MACHINE, kProbeKey, u"test");
  }

  // nullptr leaves the value missing.
  static void SetMain(const Text& name, const char16_t* text) {
    if (text != nullptr) {
      WriteStringValue(os::HKEY_CURRENT_USER, kMain, name, text, Terminator::kOmitted);
    }
  }

  test::Scratch scratch;
};

TEST_F(BrowserSettings, ScriptErrorSettingsNeedChangeWhenEitherValueIsOn) {
  struct Case {
    const char16_t* errorDialog;
    const char16_t* debugger;
    bool needsChange;
  };
  const Case cases[] = {
      {nullptr, nullptr, false},  // missing counts as the wanted text
      {u"", u"", false},         {u"no", u"yes", false},
      {u"No", u"YES", false},    {u"NO", u"Yes", false},
      {u"yes", nullptr, true},   {u"yes", u"yes", true},
      {u"no", u"no", true},      {nullptr, u"no", true},
      {u"no ", u"yes", true},  // compared whole, blanks included
      {u"no", u"yes ", true},    {u"0", nullptr, true},
  };
  for (const Case& c : cases) {
    Forget();
    SetMain(kErrorDialog, c.errorDialog);
    SetMain(kDebugger, c.debugger);
    EXPECT_EQ(ScriptErrorSettingsNeedChange(), c.needsChange)
        << Narrow(c.errorDialog ? c.errorDialog : u"(missing)") << " / "
        << Narrow(c.debugger ? c.debugger : u"(missing)");
  }
}

TEST_F(BrowserSettings, DisableScriptErrorsWritesBothWithoutTerminatingNull) {
  SetMain(kErrorDialog, u"yes");
  DisableScriptErrors();
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kErrorDialog), Sz(u"no", false));
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kDebugger), Sz(u"yes", false));
}

TEST_F(BrowserSettings, QuietInstallDisablesScriptErrorsFromVersion50005On) {
  if (!test::BrowserVersionIsSettable()) {
    GTEST_SKIP() << test::kVersionNotSettable;
  }
  struct Case {
    const char16_t* version;
    bool changed;
  };
  const Case cases[] = {
      {u"5.4", false},           {u"5.00.3700", false},    {u"5.5", true},
      {u"5.50.4807.2300", true}, {u"6.0.2900.2180", true}, {u"", true},  // empty reads as 6.0
  };
  for (const Case& c : cases) {
    Forget();
    WriteStringValue(os::HKEY_CURRENT_USER, kBrowserKey, u"Version", c.version,
                     Terminator::kOmitted);
    SetMain(kDebugger, u"no");
    ApplyScriptErrorSettings(true, nullptr);
    EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kErrorDialog),
              c.changed ? Sz(u"no", false) : Absent())
        << "version " << Narrow(c.version);
    EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kDebugger),
              c.changed ? Sz(u"yes", false) : Sz(u"no", false))
        << "version " << Narrow(c.version);
  }
}

TEST_F(BrowserSettings, ScriptErrorSettingsAlreadyOffAreLeftAlone) {
  SetMain(kErrorDialog, u"NO");
  ApplyScriptErrorSettings(true, nullptr);
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kErrorDialog), Sz(u"NO", false));
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kDebugger), Absent());
}

TEST_F(BrowserSettings, QuietRunsNeverAskAboutBrowserExtensions) {
  for (const char16_t* text : {u"no", u"NO", u"yes", u""}) {
    SetMain(kExtensions, text);
    EXPECT_TRUE(CheckBrowserExtensions(true, nullptr)) << Narrow(text);
  }
  // The check itself writes nothing.
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kExtensions), Sz(u"", false));
}

TEST_F(BrowserSettings, EnableBrowserExtensionsWritesYes) {
  SetMain(kExtensions, u"no");
  EnableBrowserExtensions();
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kExtensions), Sz(u"yes", false));
}

TEST_F(BrowserSettings, MachineWriteAccessLeavesARandomNumberBehind) {
  EXPECT_TRUE(CheckMachineWriteAccess(nullptr));

  test::StoredValue probe = ReadBack(os::HKEY_LOCAL_MACHINE, kProbeKey, u"test");
  ASSERT_TRUE(probe.found);
  EXPECT_EQ(probe.type, os::REG_SZ);
  // Decimal digits, stored without a terminating null, below 5000000.
  Text text = ReadStringValue(os::HKEY_LOCAL_MACHINE, kProbeKey, u"test");
  EXPECT_EQ(probe, Sz(text, false));
  ASSERT_FALSE(text.empty());
  EXPECT_LE(text.size(), 7u);
  EXPECT_EQ(text.find_first_not_of(u"0123456789"), Text::npos) << Narrow(text);
  EXPECT_LT(std::stol(Narrow(text)), 5000000);
}

}  // namespace
}  // namespace vt
