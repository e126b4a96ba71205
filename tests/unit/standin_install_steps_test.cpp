// The install steps where the stand-in plays the user or the machine: the
// questions (answered through the stand-in's message-box script, without a
// display) and a limited user who cannot write the machine-wide registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/texts.h"
#include "install/brand_scripts.h"
#include "install/browser_settings.h"
#include "install/search_defaults.h"
#include "platform/registry.h"
#include "support/scratch.h"
#include "unit/install_test_support.h"

namespace vt {
namespace {

using test::Absent;
using test::Narrow;
using test::ReadBack;
using test::Sz;

const Text kBrowserKey = u"Software\\Microsoft\\Internet Explorer";
const Text kMain = kBrowserKey + u"\\Main";
const Text kErrorDialog = u"Error Dlg Displayed On Every Error";
const Text kDebugger = u"Disable Script Debugger";
const Text kExtensions = u"Enable Browser Extensions";
const Text kProbeKey = u"SOFTWARE\\Vantor\\BarClient";

std::filesystem::path ScratchRoot() {
  const char* root = std::getenv("VANTOR_ROOT");
  return root == nullptr ? std::filesystem::path() : std::filesystem::path(root);
}

// Boxes without a display: each is logged and answers with its default
// button, or with the word given to AnswerAll.
class MessageBoxScript {
 public:
  MessageBoxScript() : log_(ScratchRoot() / "boxes.log") {
    for (const char* name : {"DISPLAY", "VANTOR_MESSAGEBOX_ANSWERS", "VANTOR_MESSAGEBOX_LOG"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    unsetenv("DISPLAY");
    unsetenv("VANTOR_MESSAGEBOX_ANSWERS");
    setenv("VANTOR_MESSAGEBOX_LOG", log_.c_str(), 1);
  }
  ~MessageBoxScript() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  // The stand-in counts the answers it has used over the whole process, so
  // the word is repeated far beyond what any test needs.
  void AnswerAll(const std::string& word) {
    std::string list = word;
    for (int i = 1; i < 500; ++i) {
      list += "," + word;
    }
    setenv("VANTOR_MESSAGEBOX_ANSWERS", list.c_str(), 1);
  }
  void AnswerDefault() { unsetenv("VANTOR_MESSAGEBOX_ANSWERS"); }

  // The boxes shown since the last call, one "caption | text | answer" each.
  std::vector<std::string> TakeBoxes() {
    std::vector<std::string> lines;
    {
      std::ifstream in(log_);
      for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
      }
    }
    std::filesystem::remove(log_);
    return lines;
  }

 private:
  std::filesystem::path log_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The log line of a box with the string-table text textId.
std::string BoxLine(const std::string& caption, os::UINT textId, const std::string& answer) {
  std::string text;
  for (char c : Narrow(LoadText(textId))) {
    text += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return caption + " | " + text + " | " + answer;
}

using Boxes = std::vector<std::string>;

class BrowserQuestions : public ::testing::Test {
 protected:
  static void SetMain(const Text& name, const char16_t* text) {
    if (text != nullptr) {
      WriteStringValue(os::HKEY_CURRENT_USER, kMain, name, text, Terminator::kOmitted);
    }
  }

  test::Scratch scratch;
  MessageBoxScript boxes;
};

TEST_F(BrowserQuestions, ScriptErrorsAreChangedOnlyAfterYes) {
  const std::string caption = "Installation Question: Script Errors";
  SetMain(kErrorDialog, u"yes");

  boxes.AnswerAll("no");
  ApplyScriptErrorSettings(false, nullptr);
  EXPECT_EQ(boxes.TakeBoxes(), Boxes{BoxLine(caption, 7612, "no")});
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kErrorDialog), Sz(u"yes", false));
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kDebugger), Absent());

  // Yes is the default button.
  boxes.AnswerDefault();
  ApplyScriptErrorSettings(false, nullptr);
  EXPECT_EQ(boxes.TakeBoxes(), Boxes{BoxLine(caption, 7612, "yes")});
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kErrorDialog), Sz(u"no", false));
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kDebugger), Sz(u"yes", false));

  // Now nothing needs changing: no question.
  ApplyScriptErrorSettings(false, nullptr);
  EXPECT_EQ(boxes.TakeBoxes(), Boxes{});
}

TEST_F(BrowserQuestions, NoScriptErrorQuestionWhenNothingIsAskedFor) {
  struct Case {
    const char16_t* version;
    const char16_t* errorDialog;
    const char16_t* debugger;
  };
  const Case cases[] = {
      {u"6.0.2900.2180", nullptr, nullptr},
      {u"6.0.2900.2180", u"NO", u"Yes"},
      {u"5.0.3700.1000", u"yes", u"no"},  // too old for these settings
  };
  for (const Case& c : cases) {
    for (const Text& name : {kErrorDialog, kDebugger}) {
      DeleteValue(os::HKEY_CURRENT_USER, kMain, name);
    }
    WriteStringValue(os::HKEY_CURRENT_USER, kBrowserKey, u"Version", c.version,
                     Terminator::kOmitted);
    SetMain(kErrorDialog, c.errorDialog);
    SetMain(kDebugger, c.debugger);
    ApplyScriptErrorSettings(false, nullptr);
    EXPECT_EQ(boxes.TakeBoxes(), Boxes{}) << Narrow(c.version);
    EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kDebugger),
              c.debugger ? Sz(c.debugger, false) : Absent())
        << Narrow(c.version);
  }
}

TEST_F(BrowserQuestions, BrowserExtensionsQuestionOnlyForNo) {
  struct Case {
    const char16_t* value;  // nullptr: missing
    const char* answer;     // nullptr: the default button
    bool asked;
    bool result;
  };
  const Case cases[] = {
      {u"no", "no", true, false}, {u"NO", nullptr, true, true}, {u"No", "no", true, false},
      {u"nO", "yes", true, true}, {u"no ", "no", false, true},  {nullptr, "no", false, true},
      {u"", "no", false, true},   {u"yes", "no", false, true},  {u"n", "no", false, true},
  };
  const std::string caption = "Installation Question: BHO";
  for (const Case& c : cases) {
    DeleteValue(os::HKEY_CURRENT_USER, kMain, kExtensions);
    SetMain(kExtensions, c.value);
    if (c.answer != nullptr) {
      boxes.AnswerAll(c.answer);
    } else {
      boxes.AnswerDefault();
    }
    const std::string label = Narrow(c.value ? c.value : u"(missing)");
    EXPECT_EQ(CheckBrowserExtensions(false, nullptr), c.result) << label;
    EXPECT_EQ(boxes.TakeBoxes(),
              c.asked ? Boxes{BoxLine(caption, 7600, c.answer ? c.answer : "yes")} : Boxes{})
        << label;
    // The answer is not written here; the install turns extensions on later.
    EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, kExtensions),
              c.value ? Sz(c.value, false) : Absent())
        << label;
  }
}

TEST_F(BrowserQuestions, AdministratorPassesTheWriteAccessCheckSilently) {
  EXPECT_TRUE(CheckMachineWriteAccess(nullptr));
  EXPECT_EQ(boxes.TakeBoxes(), Boxes{});
}

// A machine whose user is not an administrator.
class LimitedUserSteps : public ::testing::Test {
 protected:
  test::Scratch scratch{"[user]\nadministrator = false\n"};
};

TEST_F(LimitedUserSteps, WriteAccessCheckTellsTheUserAndFails) {
  MessageBoxScript boxes;
  EXPECT_FALSE(CheckMachineWriteAccess(nullptr));
  EXPECT_EQ(boxes.TakeBoxes(), Boxes{BoxLine("Unable to Install", 7602, "ok")});
  EXPECT_EQ(ReadBack(os::HKEY_LOCAL_MACHINE, kProbeKey, u"test"), Absent());
}

TEST_F(LimitedUserSteps, SearchDefaultsLoseOnlyTheMachineRow) {
  WriteStringValue(os::HKEY_CURRENT_USER, kBrowserKey, u"Version", u"6.0.2900.2180",
                   Terminator::kOmitted);
  ApplySearchDefaults();
  EXPECT_EQ(ReadBack(os::HKEY_LOCAL_MACHINE, kBrowserKey + u"\\Search", u"SearchAssistant"),
            Absent());
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, u"Use Search Asst"), Sz(u"no", true));
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kMain, u"Search Bar"),
            Sz(u"http://search.vantor.example/ie", true));
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, kBrowserKey + u"\\SearchUrl", u"provider"),
            Sz(u"vntr", true));
}

TEST_F(LimitedUserSteps, BrandScriptsGoOnPastARefusedLine) {
  const Text key = scratch.UserKey();
  RunBrandScripts(u"setkey|hkey=2|key=" + key + u"|value=m|contents=x\n" + u"setkey|hkey=1|key=" +
                  key + u"|value=u|contents=y");
  EXPECT_EQ(ReadBack(os::HKEY_LOCAL_MACHINE, key, u"m"), Absent());
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, key, u"u"), Sz(u"y", false));
}

}  // namespace
}  // namespace vt
