// The scripts the wizard builds at run time and runs in its pages parse in
// the old engine's dialect, and their strings carry the text as it was given:
// each script goes through the page check (scripts/check-pages.js --scripts),
// which parses it as ECMAScript 3 and prints its string literals' values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "support/text.h"
#include "wizard/page_script.h"
#include "wizard/progress_text.h"

namespace vt {
namespace {

using test::Show;

// String literal values as the checker prints them: hexadecimal UTF-16 units,
// "-" for an empty one, separated by spaces.
std::string Literals(const std::vector<Text>& values) {
  std::string out;
  for (const Text& value : values) {
    if (!out.empty()) out += ' ';
    if (value.empty()) out += '-';
    for (char16_t unit : value) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(unit));
      out += hex;
    }
  }
  return out;
}

struct CheckResult {
  bool accepted = false;
  std::vector<std::string> literals;  // a line for each script, "!" when rejected
  std::string findings;
};

// Runs the checker over the scripts, or skips the test where it cannot run.
class PageScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VT_TEST_NODE).empty()) {
      GTEST_SKIP() << "no node here to run scripts/check-pages.js with";
    }
    folder_ = std::filesystem::temp_directory_path() /
              ("vt_page_scripts_" + std::to_string(std::random_device()()));
    ASSERT_TRUE(std::filesystem::create_directory(folder_));
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  CheckResult Check(const std::vector<Text>& scripts) {
    const auto input = folder_ / "scripts";
    const auto output = folder_ / "literals";
    const auto errors = folder_ / "findings";
    {
      std::ofstream file(input, std::ios::binary);
      for (const Text& script : scripts) file << ToUtf8(script) << '\0';
    }
    const std::string command = std::string("\"") + VT_TEST_NODE +
                                "\" \"" VT_TEST_PAGE_CHECKER "\" --scripts < \"" + input.string() +
                                "\" > \"" + output.string() + "\" 2> \"" + errors.string() + "\"";
    CheckResult result;
    result.accepted = std::system(command.c_str()) == 0;
    std::ifstream literals(output);
    for (std::string line; std::getline(literals, line);) result.literals.push_back(line);
    std::stringstream findings;
    findings << std::ifstream(errors).rdbuf();
    result.findings = findings.str();
    return result;
  }

 private:
  std::filesystem::path folder_;
};

// Texts that a script string must carry through unchanged.
const Text kTexts[] = {
    u"",
    u"Setup could not write to C:\\Program Files\\Vantor\\",
    u"it's a \"quoted\" word",
    u"a backslash before a quote \\' and at the end \\",
    u"two lines\nand\r\na third\rone",
    u"separators \u2028 of lines \u2029 and paragraphs",
    u"</script><script>alert('x')</script>",
    u"<b>bold</b> &amp; an &#39;entity&#39;",
    u"not escapes: \\n \\u2028 \\x41 \\0",
    u"tab\tand form feed\f and vertical tab\v",
    u"outside the BMP: \U0001F600 \U00010348 \U0010FFFD",
    u"\u00e9t\u00e9 \u00e0 \u0161\u0165astie \u65e5\u672c",
};

TEST_F(PageScripts, CarryEveryTextUnchangedInTheOldDialect) {
  std::vector<Text> scripts;
  std::vector<std::string> expected;
  for (const Text& text : kTexts) {
    scripts.push_back(ErrorTextScript(text));
    expected.push_back(Literals({u"data", HtmlEscape(text) + u"<br><br>"}));
    scripts.push_back(ProgressScript(42, text, text + u"!"));
    expected.push_back(Literals({text, text + u"!"}));
    scripts.push_back(ButtonTextScript(u"Next", text));
    expected.push_back(Literals({u"Next", text}));
  }
  // The detail lines as the progress page gets them.
  scripts.push_back(
      ProgressScript(50, FormatDownloadDetail(50, 1500000, 750000), FormatTimeDetail(65000)));
  expected.push_back(
      Literals({FormatDownloadDetail(50, 1500000, 750000), FormatTimeDetail(65000)}));
  scripts.push_back(ProgressScript(1, FormatDownloadDetail(1, 0, 0), FormatTimeDetail(0)));
  expected.push_back(Literals({u"", u""}));
  // The page set-up's calls with the ids of the pages.
  for (const char16_t* id : {u"closeie", u"sys", u"stats", u"InstallKWX", u"Next"}) {
    for (bool on : {true, false}) {
      scripts.push_back(CheckedScript(id, on));
      expected.push_back(Literals({id}));
      scripts.push_back(DisabledScript(id, on));
      expected.push_back(Literals({id}));
    }
  }
  for (bool on : {true, false}) {
    scripts.push_back(VisibilityScript(u"finpar", on));
    expected.push_back(Literals({u"finpar", on ? u"visible" : u"hidden"}));
  }
  for (const char16_t* call : {u"set_active_step(3)", u"set_active_step(4)"}) {
    scripts.emplace_back(call);
    expected.emplace_back();
  }

  const CheckResult result = Check(scripts);
  EXPECT_TRUE(result.accepted) << result.findings;
  ASSERT_EQ(result.literals.size(), scripts.size()) << result.findings;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    EXPECT_EQ(result.literals[i], expected[i]) << "script " << i + 1 << ": " << Show(scripts[i]);
  }
}

TEST_F(PageScripts, TextPutInWithoutEscapingIsCaught) {
  // A quote ends the string early, and a line break or a line separator in
  // a string literal is an error in the old engine.
  const Text raw[] = {u"it's", u"two\nlines", u"a\u2028b", u"a\u2029b"};
  std::vector<Text> scripts;
  for (const Text& text : raw) scripts.push_back(u"set_progress(1,'" + text + u"','')");
  const CheckResult result = Check(scripts);
  EXPECT_FALSE(result.accepted);
  for (std::size_t i = 1; i <= scripts.size(); ++i) {
    EXPECT_NE(result.findings.find("script " + std::to_string(i) + ":1:"), std::string::npos)
        << result.findings;
  }
}

}  // namespace
}  // namespace vt
