// Reading the installer's choices from the command line.
#include <gtest/gtest.h>

#include "base/options.h"

namespace vt {
namespace {

struct OptionsCase {
  const char16_t* commandLine;
  const char16_t* locale;
  // Expected flags in field order: enableSitegrade, quiet, searchDefaultsOnly,
  // oem, closeBrowserWindows, systemSearch, usageStats, needsDictionary,
  // machineInstall.
  const char* flags;
  const char16_t* targetHome;
};

std::string FlagsOf(const InstallOptions& o) {
  std::string s;
  for (bool b : {o.enableSitegrade, o.quiet, o.searchDefaultsOnly, o.oem, o.closeBrowserWindows,
                 o.systemSearch, o.usageStats, o.needsDictionary, o.machineInstall}) {
    s += b ? '1' : '0';
  }
  return s;
}

TEST(InstallOptions, FollowTheSwitchRules) {
  const OptionsCase cases[] = {
      // A wizard run starts from fixed values.
      {u"", u"en", "100011000", u""},
      {u"/a /u /c /-b", u"en", "100011000", u""},
      {u"/d", u"en", "100011000", u""},
      // Quiet runs read the quiet-only switches.
      {u"/q", u"en", "010001000", u""},
      {u"/q /a /u /c /-b", u"en", "110010100", u""},
      {u"/q /d", u"en", "011001000", u""},
      // Switches are substrings, case-sensitive, anywhere.
      {u"/quick", u"en", "010001000", u""},
      {u"/Q /O", u"en", "100011000", u""},
      {u"/q /-bx", u"en", "010000000", u""},
      {u"/dx", u"en", "100011000", u""},
      {u"\"/q\"", u"en", "010001000", u""},
      // "/o" and "/m" act in every run.
      {u"/o /m", u"en", "100111001", u""},
      {u"/q /o /m", u"en", "010101001", u""},
      // The locale decides the dictionary.
      {u"/q", u"nl", "010001000", u""},
      {u"/q", u"de", "010001010", u""},
      {u"/q", u"EN", "010001010", u""},
      // "/s:" takes 2 or 3 characters up to the next space.
      {u"/q /s:de", u"en", "010001000", u"de"},
      {u"/s:com", u"en", "100011000", u"com"},
      {u"/q /s:x", u"en", "010001000", u""},
      {u"/q /s:abcd", u"en", "010001000", u""},
      {u"/q /s:", u"en", "010001000", u""},
      {u"/s:de/q", u"en", "010001000", u""},
      {u"/s:\"a\" /q", u"en", "010001000", u"\"a\""},
      {u"/s:d\te /q", u"en", "010001000", u"d\te"},
      {u"/q /s:fr /s:de", u"en", "010001000", u"fr"},
  };
  for (const OptionsCase& c : cases) {
    InstallOptions options = ReadInstallOptions(c.commandLine, c.locale);
    std::string line(c.commandLine,
                     c.commandLine + std::char_traits<char16_t>::length(c.commandLine));
    EXPECT_EQ(FlagsOf(options), c.flags) << "command line: " << line;
    EXPECT_TRUE(options.targetHome == c.targetHome) << "command line: " << line;
  }
}

}  // namespace
}  // namespace vt
