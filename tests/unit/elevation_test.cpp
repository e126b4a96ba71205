// When a run starts its elevated copy, and the token query it decides on,
// asked of the system the test runs on.
#include <gtest/gtest.h>

#include "base/elevation.h"
#include "base/options.h"
#include "support/text.h"
#include "support/wine.h"

namespace vt {
namespace {

TEST(Elevation, TheCopyIsKnownByItsLastWord) {
  struct Case {
    const char16_t* commandLine;
    bool copy;
    unsigned long process;  // the first process named for the page hand-off
    unsigned long handle;
  };
  const Case cases[] = {
      {u"/elevated", true, 0, 0},
      {u"/o /elevated", true, 0, 0},
      {u"  /elevated", true, 0, 0},
      {u"/elevated:7:1076", true, 7, 1076},
      {u"/m /elevated:4294967295:4294967295", true, 4294967295ul, 4294967295ul},
      {u"", false, 0, 0},
      {u"/o", false, 0, 0},
      {u"/elevated /o", false, 0, 0},  // not the last word: a person's, not ours
      {u"/elevated:3:4 /o", false, 0, 0},
      {u"x/elevated", false, 0, 0},
      {u"/elevatedx", false, 0, 0},
      {u"/ELEVATED", false, 0, 0},
      {u"/elevated:", false, 0, 0},
      {u"/elevated:7", false, 0, 0},
      {u"/elevated:7:", false, 0, 0},
      {u"/elevated::7", false, 0, 0},
      {u"/elevated:0:7", false, 0, 0},
      {u"/elevated:7:07", false, 0, 0},
      {u"/elevated:4294967296:7", false, 0, 0},
      {u"/elevated:7:1x", false, 0, 0},
      {u"/elevated:7:8:9", false, 0, 0},
      {u"/elevated;1:2", false, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsElevatedCopy(c.commandLine), c.copy) << test::Show(c.commandLine);
    const PageHandOff handOff = PageHandOffOf(c.commandLine);
    EXPECT_EQ(handOff.processId, c.process) << test::Show(c.commandLine);
    EXPECT_EQ(handOff.handle, c.handle) << test::Show(c.commandLine);
    if (c.process != 0) {
      const std::string line = test::Narrow(c.commandLine);
      EXPECT_EQ(test::Narrow(ElevatedCopyWord(handOff)), line.substr(line.rfind(' ') + 1));
    }
  }
  EXPECT_EQ(test::Narrow(ElevatedCopyWord({})), "/elevated");
  // The word changes no switch of the run it is added to.
  const InstallOptions plain = ReadInstallOptions(u"/o /s:ab", u"de");
  const InstallOptions copy = ReadInstallOptions(u"/o /s:ab /elevated:12", u"de");
  EXPECT_EQ(plain.oem, copy.oem);
  EXPECT_EQ(plain.quiet, copy.quiet);
  EXPECT_EQ(plain.machineInstall, copy.machineInstall);
  EXPECT_EQ(plain.targetHome, copy.targetHome);
  EXPECT_EQ(plain.searchDefaultsOnly, copy.searchDefaultsOnly);
  EXPECT_EQ(plain.usageStats, copy.usageStats);
  EXPECT_EQ(plain.closeBrowserWindows, copy.closeBrowserWindows);
  EXPECT_EQ(plain.enableSitegrade, copy.enableSitegrade);
  EXPECT_EQ(plain.systemSearch, copy.systemSearch);
}

TEST(Elevation, OnlyAFilteredWizardThatIsNotTheCopyStartsIt) {
  for (bool quiet : {false, true}) {
    for (TokenKind token : {TokenKind::kUnsplit, TokenKind::kFull, TokenKind::kLimited}) {
      for (bool copy : {false, true}) {
        const bool expected = !quiet && token == TokenKind::kLimited && !copy;
        EXPECT_EQ(ShouldStartElevatedCopy(quiet, token, copy), expected)
            << "quiet " << quiet << ", token " << static_cast<int>(token) << ", copy " << copy;
      }
    }
  }
}

// Wine gives every program an administrator's full token, so the query
// through the system's own advapi32 must not report a filtered one, and no
// copy is started. (The stand-in's tokens: standin_elevation_test.cpp.)
TEST(Elevation, WinesTokenStartsNoCopy) {
  if (!test::RunningOnWine()) {
    GTEST_SKIP() << "the token of a real Windows depends on the account that runs the test";
  }
  const TokenKind token = CurrentTokenKind();
  EXPECT_NE(token, TokenKind::kLimited);
  EXPECT_FALSE(ShouldStartElevatedCopy(false, token, IsElevatedCopy(u"")));
}

}  // namespace
}  // namespace vt
