// The build's embedded texts. The unit-test program carries the texts of
// tests/fixtures/profiles/unit (which has no LOCALE) and a few test-only
// resources with odd shapes.
#include <gtest/gtest.h>

#include "base/string_ids.h"
#include "base/texts.h"

namespace vt {
namespace {

TEST(ReadTextResource, DropsTheLastByteAndConvertsFromTheAnsiCodePage) {
  struct Case {
    const char16_t* name;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"VERS", u"4.0.513.2948-big"},
      {u"vers", u"4.0.513.2948-big"},  // names are found without regard to case
      {u"PLATFORM", u"Win2k/XP"},
      {u"TESTNOZERO", u"ab"},  // the last byte goes even when it is not a zero
      {u"TESTONEBYTE", u""},   // only the terminating zero
      {u"TESTANSI", u"caf\u00e9 \u20ac \u201cx\u201d"},
      {u"LOCALE", u""},  // absent
      {u"NOSUCHTEXT", u""},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(ReadTextResource(c.name) == c.expected)
        << "resource " << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
  }
}

TEST(GetLocale, IsEnglishWhenTheBuildHasNoLocale) { EXPECT_TRUE(GetLocale() == u"en"); }

TEST(WindowTitle, ShowsTheRawLocaleEvenWhenAbsent) {
  EXPECT_TRUE(WindowTitle() ==
              u"Vantor Toolbar Installer for Win2k/XP - English   (4.0.513.2948-big/)");
}

TEST(LoadText, LeavesTheTargetAloneForMissingIds) {
  for (os::UINT id : {0u, 7605u, 7631u, 7633u, 9999u, 65535u}) {
    Text target = u"unchanged";
    LoadText(id, target);
    EXPECT_TRUE(target == u"unchanged") << "id " << id;
    EXPECT_TRUE(LoadText(id).empty()) << "id " << id;
  }
}

TEST(LoadText, ReadsTheStringTable) {
  EXPECT_TRUE(LoadText(240) == u"Vantor Toolbar Installer");
  EXPECT_TRUE(LoadText(7618) == u"Finish >");
  Text text = LoadText(7620);
  EXPECT_NE(text.find(u"installed.  Are you sure"), Text::npos);
  EXPECT_NE(text.find(u"?\n\nClicking Yes"), Text::npos);
  EXPECT_NE(LoadText(7603).find(u"http://search.vantor.example/support/toolbar?hl=en."),
            Text::npos);
  // The wizard puts the failure's code where the text says.
  EXPECT_NE(LoadText(ids::kWindowFailedText).find(u"(error {code})."), Text::npos);
  EXPECT_FALSE(LoadText(ids::kWindowFailedCaption).empty());
}

TEST(HexText, WritesACodeAsItsEightHexadecimalDigits) {
  EXPECT_TRUE(HexText(0x80040154u) == u"0x80040154");
  EXPECT_TRUE(HexText(0x8007000Eu) == u"0x8007000E");
  EXPECT_TRUE(HexText(0) == u"0x00000000");
  EXPECT_TRUE(HexText(0xFFFFFFFFu) == u"0xFFFFFFFF");
}

}  // namespace
}  // namespace vt
