// The brand scripts: line splitting, field lookup, the command interpreter and
// the brand settings. Runs against the stand-in and, cross-built, on Windows.
#include <gtest/gtest.h>

#include <string>

#include "base/texts.h"
#include "install/brand_scripts.h"
#include "os/registry.h"
#include "platform/registry.h"
#include "support/scratch.h"
#include "unit/install_test_support.h"

namespace vt {
namespace {

using test::Absent;
using test::Dword;
using test::Narrow;
using test::ReadBack;
using test::StoredValue;
using test::Sz;

TEST(NextLine, TakesTheTextUpToTheFirstLineFeed) {
  struct Case {
    const char16_t* text;
    const char16_t* line;
    const char16_t* rest;
  };
  const Case cases[] = {
      {u"a\nb\nc", u"a", u"b\nc"},
      {u"abc", u"abc", u""},  // no line feed: the whole text
      {u"\nb", u"", u"b"},    // the shipped scripts start with an empty line
      {u"a\n", u"a", u""},
      {u"a\r\nb", u"a\r", u"b"},  // a carriage return is an ordinary character
      {u"\r", u"\r", u""},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    Text text = c.text;
    EXPECT_EQ(NextLine(text), c.line) << "text " << Narrow(c.text);
    EXPECT_EQ(text, c.rest) << "text " << Narrow(c.text);
  }
}

TEST(FieldValue, FindsTheFirstFieldOfThatName) {
  struct Case {
    const char16_t* text;
    const char16_t* name;
    char16_t separator;
    const char16_t* expected;  // "<default>" when the default comes back
  };
  const Case cases[] = {
      // "key" must start a field: it is not found inside "hkey=".
      {u"setkey|hkey=1|key=K|value=V", u"key", u'|', u"K"},
      {u"setkey|hkey=1|value=V", u"key", u'|', u"<default>"},
      {u"setkey|hkey=1|key=K", u"hkey", u'|', u"1"},
      {u"hkey=2|x", u"hkey", u'|', u"2"},              // a field at the very start
      {u"setkey|hkey=1|hkey=2", u"hkey", u'|', u"1"},  // the first wins
      {u"setkey|contents=a=b|type=DWORD", u"contents", u'|', u"a=b"},
      {u"setkey|contents=", u"contents", u'|', u""},    // empty, not the default
      {u"setkey|Key=K", u"key", u'|', u"<default>"},    // case-sensitive
      {u"setkey|key K|x", u"key", u'|', u"<default>"},  // a name needs its "="
      {u"setkey|hkey=1", u"setkey", u'|', u"<default>"},
      {u"a=1\r\nb=2\r\n", u"a", u'\n', u"1\r"},
      {u"a=1\r\nb=2", u"b", u'\n', u"2"},
      {u"\nbrandid=\npage1=x", u"brandid", u'\n', u""},
      {u"brandid=ABCD\nbrandid=EFGH", u"brandid", u'\n', u"ABCD"},
      {u"x=|y", u"x", u'|', u""},
      {u"=v", u"", u'|', u"v"},  // an empty name is a field starting with "="
      {u"", u"a", u'|', u"<default>"},
      // A name that holds the separator ends its own field: nothing is left.
      {u"a|b=c", u"a|b", u'|', u""},
      {u"x=name", u"name", u'=', u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FieldValue(c.text, c.name, u"<default>", c.separator), c.expected)
        << "text " << Narrow(c.text) << ", name " << Narrow(c.name);
  }
}

// Every text and name up to a few characters long over an alphabet of field
// characters: the result is the default or one separator-free piece of the
// text. Under the sanitizers this also shows any read outside the strings.
TEST(FieldValue, IsSafeForAnyShortInput) {
  const Text alphabet = u"a=|\n";
  auto all = [&](std::size_t maxLength) {
    std::vector<Text> texts{Text()};
    for (std::size_t begin = 0, length = 1; length <= maxLength; ++length) {
      std::size_t end = texts.size();
      for (std::size_t i = begin; i < end; ++i) {
        for (char16_t c : alphabet) {
          texts.push_back(texts[i] + c);
        }
      }
      begin = end;
    }
    return texts;
  };
  const std::vector<Text> texts = all(5);
  const std::vector<Text> names = all(2);
  for (char16_t separator : {u'|', u'\n', u'='}) {
    for (const Text& text : texts) {
      for (const Text& name : names) {
        Text value = FieldValue(text, name, u"<default>", separator);
        if (value == u"<default>") {
          continue;
        }
        ASSERT_NE(text.find(value), Text::npos) << Narrow(text) << " / " << Narrow(name);
        ASSERT_EQ(value.find(separator), Text::npos) << Narrow(text) << " / " << Narrow(name);
      }
    }
  }
}

class BrandScripts : public ::testing::Test {
 protected:
  ~BrandScripts() override {
    // On Windows the machine-wide keys are real; take ours away again.
    os::SHDeleteKeyW(os::HKEY_LOCAL_MACHINE, scratch.UserKey().c_str());
  }

  // Runs one command line whose "{K}" stands for a fresh key of this test.
  Text RunLine(const Text& line) {
    Text key = scratch.UserKey() + u"\\case" + static_cast<char16_t>(u'A' + next_++);
    Text expanded = line;
    std::size_t at = expanded.find(u"{K}");
    if (at != Text::npos) {
      expanded.replace(at, 3, key);
    }
    RunBrandScripts(expanded);
    return key;
  }

  test::Scratch scratch;
  int next_ = 0;
};

TEST_F(BrandScripts, CarryOutEachCommandLine) {
  enum Where { kUser, kMachine, kNowhere };
  struct Case {
    const char16_t* line;
    Where where;
    StoredValue expected;
  };
  const Case cases[] = {
      {u"setkey|hkey=1|key={K}|value=v|contents=abc", kUser, Sz(u"abc", false)},
      {u"setkey|hkey=1|key={K}|value=v|contents=", kUser, Sz(u"", false)},
      {u"setkey|hkey=1|key={K}|value=v", kUser, Sz(u"", false)},
      {u"setkey|hkey=1|key={K}|value=v|contents=a=b", kUser, Sz(u"a=b", false)},
      {u"setkey|value=v|contents=999|type=DWORD|key={K}|hkey=1", kUser, Dword(999)},
      // Only exactly "DWORD" writes a number.
      {u"setkey|hkey=1|key={K}|value=v|contents=999|type=dword", kUser, Sz(u"999", false)},
      {u"setkey|hkey=1|key={K}|value=v|contents=999|type=DWORD\r", kUser, Sz(u"999", false)},
      {u"setkey|hkey=1|key={K}|value=v|contents=999\r|type=DWORD", kUser, Dword(999)},
      // The number is read like the runtime reads one, and wraps.
      {u"setkey|hkey=1|key={K}|value=v|contents=12abc|type=DWORD", kUser, Dword(12)},
      {u"setkey|hkey=1|key={K}|value=v|contents=|type=DWORD", kUser, Dword(0)},
      {u"setkey|hkey=1|key={K}|value=v|contents=0x10|type=DWORD", kUser, Dword(0)},
      {u"setkey|hkey=1|key={K}|value=v|contents=-1|type=DWORD", kUser, Dword(0xFFFFFFFFu)},
      {u"setkey|hkey=1|key={K}|value=v|contents=4294967298|type=DWORD", kUser, Dword(2)},
      {u"setkey|hkey=1|key={K}|value=v|contents= +7|type=DWORD", kUser, Dword(7)},
      // The root.
      {u"setkey|hkey=2|key={K}|value=v|contents=m", kMachine, Sz(u"m", false)},
      {u"setkey|hkey= 2|key={K}|value=v|contents=m", kMachine, Sz(u"m", false)},
      {u"setkey|hkey=02|key={K}|value=v|contents=m", kMachine, Sz(u"m", false)},
      {u"setkey|hkey=1|key={K}|value=v|hkey=2|contents=first", kUser, Sz(u"first", false)},
      {u"setkey|hkey=3|key={K}|value=v|contents=x", kNowhere, Absent()},
      {u"setkey|hkey=0|key={K}|value=v|contents=x", kNowhere, Absent()},
      {u"setkey|hkey=x|key={K}|value=v|contents=x", kNowhere, Absent()},
      {u"setkey|key={K}|value=v|contents=x", kNowhere, Absent()},
      // The command word: first six characters, case-sensitive.
      {u"setkeys|hkey=1|key={K}|value=v|contents=x", kUser, Sz(u"x", false)},
      {u"Setkey|hkey=1|key={K}|value=v|contents=x", kNowhere, Absent()},
      {u" setkey|hkey=1|key={K}|value=v|contents=x", kNowhere, Absent()},
      {u"set key|hkey=1|key={K}|value=v|contents=x", kNowhere, Absent()},
      {u"hkey=1|key={K}|value=v|contents=x", kNowhere, Absent()},
      // Both a key and a value name are needed.
      {u"setkey|hkey=1|key={K}|value=|contents=x", kNowhere, Absent()},
      {u"setkey|hkey=1|value=v|contents=x|key=", kNowhere, Absent()},
  };
  for (const Case& c : cases) {
    Text key = RunLine(c.line);
    StoredValue user = ReadBack(os::HKEY_CURRENT_USER, key, u"v");
    StoredValue machine = ReadBack(os::HKEY_LOCAL_MACHINE, key, u"v");
    EXPECT_EQ(user, c.where == kUser ? c.expected : Absent()) << Narrow(c.line);
    EXPECT_EQ(machine, c.where == kMachine ? c.expected : Absent()) << Narrow(c.line);
  }
}

TEST_F(BrandScripts, DelkeyDeletesOnlyTheNamedValueOfTheNamedRoot) {
  const Text key = scratch.UserKey() + u"\\K";
  WriteStringValue(os::HKEY_LOCAL_MACHINE, key, u"V", u"old", Terminator::kOmitted);
  WriteStringValue(os::HKEY_LOCAL_MACHINE, key, u"W", u"other", Terminator::kOmitted);
  WriteStringValue(os::HKEY_CURRENT_USER, key, u"V", u"user", Terminator::kOmitted);

  // "contents" and "type" mean nothing to a deletion.
  RunBrandScripts(u"delkey|hkey=2|key=" + key + u"|value=V|contents=9|type=DWORD");

  EXPECT_EQ(ReadBack(os::HKEY_LOCAL_MACHINE, key, u"V"), Absent());
  EXPECT_EQ(ReadBack(os::HKEY_LOCAL_MACHINE, key, u"W"), Sz(u"other", false));
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, key, u"V"), Sz(u"user", false));
}

TEST_F(BrandScripts, RunLinesInOrderSkippingTheRest) {
  const Text key = scratch.UserKey() + u"\\Custom Buttons\\S_EXAMPLE.XML";
  const Text scripts =
      u"\n"
      u"setkey|hkey=1|key=" +
      key +
      u"|value=order|contents=1|type=DWORD\n"
      u"brandid=ABCD\n"
      u"\n"
      u"setkey|hkey=1|key=" +
      key +
      u"|value=order|contents=999|type=DWORD\n"
      u"setkey|hkey=1|key=" +
      key +
      u"|value=gone|contents=x\n"
      u"delkey|hkey=1|key=" +
      key +
      u"|value=gone\n"
      u"page1=alert('x')\n"
      u"setkey|hkey=1|key=" +
      key + u"|value=last|contents=tail";
  RunBrandScripts(scripts);

  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, key, u"order"), Dword(999));
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, key, u"gone"), Absent());
  EXPECT_EQ(ReadBack(os::HKEY_CURRENT_USER, key, u"last"), Sz(u"tail", false));
}

TEST_F(BrandScripts, SettingsComeFromTheRunsCopy) {
  const Text scripts = ReadTextResource(u"BRANDSCRIPTS");
  // The unit-test build's scripts name the brand VNTR.
  EXPECT_EQ(BrandSetting(scripts, u"brandid", u"KQPM"), u"VNTR");
  EXPECT_EQ(BrandSetting(scripts, u"page1", u""), u"");
  EXPECT_EQ(BrandSetting(scripts, u"successdest", u"built"), u"built");

  const Text other = u"page1=run()\r\nbrandid=\r\nsuccessdest=http://x/?a=b";
  EXPECT_EQ(BrandSetting(other, u"page1", u""), u"run()\r");
  EXPECT_EQ(BrandSetting(other, u"brandid", u"KQPM"), u"\r");
  EXPECT_EQ(BrandSetting(other, u"successdest", u""), u"http://x/?a=b");
  EXPECT_EQ(BrandSetting(other, u"pageerr", u"none"), u"none");
  EXPECT_EQ(BrandId(other), u"\r");
  EXPECT_EQ(BrandId(u"page1=x"), u"KQPM");
}

TEST_F(BrandScripts, BrandIdComesFromTheBuild) {
  EXPECT_EQ(BrandId(), u"VNTR");
  EXPECT_EQ(BrandId(), u"VNTR");
}

}  // namespace
}  // namespace vt
