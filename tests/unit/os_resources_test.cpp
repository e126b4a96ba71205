// The running module's resources and code-page conversion, through the seam.
// The same source runs on the stand-in and, cross-built, under Wine against
// the real calls, so every expectation here is Windows' own behaviour. The
// unit-test program carries the texts of tests/fixtures/profiles/unit, the
// string table and tests/fixtures/unit_resources.rc.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/hosts.h"
#include "os/files.h"
#include "os/resources.h"
#include "support/text.h"
#include "support/wine.h"

namespace {

using os::DWORD;
using os::HMODULE;
using os::LPCWSTR;

// Windows reports a callback that stopped the walk with this since Vista.
constexpr DWORD kPoisonError = 0xDEAD;
constexpr char16_t kPoison = 0xABCD;

using vt::test::Show;

std::string Show(LPCWSTR name) {
  if (os::IsIntResource(name)) return "#" + std::to_string(os::IntResourceId(name));
  return Show(std::u16string(name));
}

HMODULE Program() { return os::GetModuleHandleW(nullptr); }

struct Lookup {
  bool found = false;
  DWORD error = 0;  // when not found
  std::string bytes;
};

// What a reader of the resource sees through the four calls.
Lookup Read(HMODULE module, LPCWSTR name, LPCWSTR type) {
  Lookup result;
  os::SetLastError(kPoisonError);
  os::HRSRC resource = os::FindResourceW(module, name, type);
  if (resource == nullptr) {
    result.error = os::GetLastError();
    return result;
  }
  result.found = true;
  const DWORD size = os::SizeofResource(module, resource);
  os::HGLOBAL loaded = os::LoadResource(module, resource);
  EXPECT_NE(loaded, nullptr);
  const void* bytes = os::LockResource(loaded);
  EXPECT_NE(bytes, nullptr);
  if (bytes != nullptr) result.bytes.assign(static_cast<const char*>(bytes), size);
  return result;
}

TEST(OsResources, NamedTextResourcesAreTheFileBytesAsStored) {
  struct Case {
    LPCWSTR name;
    std::string bytes;
  };
  const Case cases[] = {
      {u"VERS", std::string("4.0.513.2948-big\0", 17)},  // the file plus one zero
      {u"vers", std::string("4.0.513.2948-big\0", 17)},  // names match without regard to case
      {u"Platform", std::string("Win2k/XP\0", 9)},
      {u"TESTNOZERO", "abc"},                                      // kept as is, no zero added
      {u"TESTONEBYTE", std::string("\0", 1)},                      // only a zero
      {u"TESTANSI", std::string("caf\xE9 \x80 \x93x\x94\0", 11)},  // Windows-1252 bytes
  };
  for (HMODULE module : {Program(), static_cast<HMODULE>(nullptr)}) {
    for (const Case& c : cases) {
      const Lookup found = Read(module, c.name, os::RT_STRING);
      EXPECT_TRUE(found.found) << Show(c.name) << " error " << found.error;
      EXPECT_EQ(found.bytes, c.bytes) << Show(c.name);
    }
  }
}

TEST(OsResources, MissingResourcesSayWhatIsMissing) {
  struct Case {
    LPCWSTR name;
    LPCWSTR type;
    DWORD error;
  };
  const Case cases[] = {
      {u"LOCALE", os::RT_STRING, os::ERROR_RESOURCE_NAME_NOT_FOUND},  // not in the unit profile
      {os::MakeIntResource(303), u"TESTDATA", os::ERROR_RESOURCE_NAME_NOT_FOUND},
      {u"VERS", u"NOSUCHTYPE", os::ERROR_RESOURCE_TYPE_NOT_FOUND},
      {os::MakeIntResource(301), os::MakeIntResource(4242), os::ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    const Lookup found = Read(Program(), c.name, c.type);
    EXPECT_FALSE(found.found) << Show(c.name) << " in " << Show(c.type);
    EXPECT_EQ(found.error, c.error) << Show(c.name) << " in " << Show(c.type);
  }
}

TEST(OsResources, PayloadsAreFoundByNumber) {
  const std::string payload("\x00\x01\xFE\xFF\x7F\x80\n", 7);
  struct Case {
    LPCWSTR name;
    LPCWSTR type;
  };
  // "#301" is how a number is written as a string.
  const Case cases[] = {{os::MakeIntResource(301), u"TESTDATA"}, {u"#301", u"testdata"}};
  for (const Case& c : cases) {
    const Lookup found = Read(Program(), c.name, c.type);
    EXPECT_TRUE(found.found) << Show(c.name) << " error " << found.error;
    EXPECT_EQ(found.bytes, payload) << Show(c.name);
  }

  const Lookup empty = Read(Program(), os::MakeIntResource(302), u"TESTDATA");
  EXPECT_TRUE(empty.found) << "error " << empty.error;
  EXPECT_EQ(empty.bytes, "");

  // The toolbar library the build carries.
  const Lookup toolbar = Read(Program(), os::MakeIntResource(210), u"DLL");
  EXPECT_TRUE(toolbar.found) << "error " << toolbar.error;
  EXPECT_GT(toolbar.bytes.size(), 1000u);
}

struct Walk {
  HMODULE module = nullptr;
  std::vector<std::string> names;
  std::size_t stopAfter = 0;  // 0: never stop
  bool sawOtherModule = false;
};

os::BOOL OS_CALLBACK CollectName(HMODULE module, LPCWSTR, os::LPWSTR name, os::LONG_PTR param) {
  auto* walk = reinterpret_cast<Walk*>(param);
  if (module != walk->module) walk->sawOtherModule = true;
  walk->names.push_back(Show(name));
  return walk->stopAfter == 0 || walk->names.size() < walk->stopAfter;
}

TEST(OsResources, EnumeratesNamesBeforeIdsInDirectoryOrder) {
  Walk walk;
  walk.module = Program();
  os::SetLastError(kPoisonError);
  EXPECT_TRUE(os::EnumResourceNamesW(walk.module, u"TESTORDER", CollectName,
                                     reinterpret_cast<os::LONG_PTR>(&walk)));
  // Declared as ZETA, 7, A_B, beta, 3, AB.
  const std::vector<std::string> expected = {"AB", "A_B", "BETA", "ZETA", "#3", "#7"};
  EXPECT_EQ(walk.names, expected);
  EXPECT_FALSE(walk.sawOtherModule);
}

TEST(OsResources, ACallbackThatReturnsFalseStopsTheWalk) {
  Walk walk;
  walk.module = Program();
  walk.stopAfter = 2;
  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::EnumResourceNamesW(walk.module, u"TESTORDER", CollectName,
                                      reinterpret_cast<os::LONG_PTR>(&walk)));
  const std::vector<std::string> expected = {"AB", "A_B"};
  EXPECT_EQ(walk.names, expected);
}

TEST(OsResources, AStoppedWalkReportsTheUserStop) {
  if (vt::test::RunningOnWine()) {
    GTEST_SKIP() << "Wine leaves the last error alone when a callback stops the walk; Windows "
                    "reports ERROR_RESOURCE_ENUM_USER_STOP since Vista";
  }
  Walk walk;
  walk.module = Program();
  walk.stopAfter = 1;
  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::EnumResourceNamesW(walk.module, u"TESTORDER", CollectName,
                                      reinterpret_cast<os::LONG_PTR>(&walk)));
  EXPECT_EQ(os::GetLastError(), os::ERROR_RESOURCE_ENUM_USER_STOP);
}

TEST(OsResources, EnumeratingATypeTheModuleLacksFails) {
  Walk walk;
  walk.module = Program();
  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::EnumResourceNamesW(walk.module, u"NOSUCHTYPE", CollectName,
                                      reinterpret_cast<os::LONG_PTR>(&walk)));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_TRUE(walk.names.empty());
}

std::u16string HelpText() {
  const std::string host = VT_SEARCH_HOST;
  return u"This program installs the Vantor Toolbar for the Internet Explorer browser.\n\nIf you "
         u"have a special case and need assistance, you'll find many answers in the Toolbar "
         u"Support Center located at " +
         std::u16string(host.begin(), host.end()) +
         u"/support/toolbar?hl=en.\n\nThanks for installing the Vantor Toolbar. May you use it "
         u"in good health.";
}

TEST(OsResources, TheStringTableHoldsEveryText) {
  struct Case {
    os::UINT id;
    std::u16string text;
  };
  const Case cases[] = {
      {240, u"Vantor Toolbar Installer"},
      {7598, u"tbinst"},
      {7599, u"Installation Question: BHO"},
      {7600,
       u"Your computer currently has Browser Helper Objects disabled. The Vantor Toolbar will not "
       u"work unless you re-enable them.\n\nWould you like us to turn this on?\n\nNote that "
       u"turning this on may activate software that has been lying dormant on your computer. "
       u"Click Help for more information.\n\nClicking No will cancel the installation."},
      {7601, u"Unable to Install"},
      {7602,
       u"You do not have sufficient access permissions to install the Vantor Toolbar onto this "
       u"computer.\n\nPlease log out, and log back in as an administrator. You can then install "
       u"the toolbar."},
      {7603, HelpText()},
      {7604, u"Vantor Toolbar Installer for "},
      {7606,
       u"The installer can't extract the Vantor Toolbar files. Please install as an "
       u"administrator."},
      {7607,
       u"We can't copy the Vantor Toolbar files. Please install as an administrator, or turn off "
       u"all instances of IE, and try to install again."},
      {7608,
       u"We can't seem to install the Vantor Toolbar on this computer. This file is invalid."},
      {7609,
       u"We can't seem to install the Vantor Toolbar on this computer. This file is invalid, or "
       u"your computer cannot add new libraries."},
      {7610, u"The installer was unable to register the Vantor Toolbar."},
      {7611, u"The installer was unable to install the Vantor Desktop Search."},
      {7612,
       u"The Vantor Toolbar's pop-up blocker works best if you turn off Internet Explorer's "
       u"script error settings (which is the default configuration). Some web developers like to "
       u"have this setting on, but most users do not need it.\n\nClick YES if you would like us "
       u"to disable script errors."},
      {7613, u"Installation Question: Script Errors"},
      {7614,
       u"The Vantor Toolbar will only run on IE version 6.0 or higher, but the copy on your "
       u"computer is older than that.\n\nPlease install a newer version before installing the "
       u"toolbar."},
      {7615, u"Error: Old IE Version"},
      {7616,
       u"The Vantor Toolbar requires Windows 2000 with Service Pack 3, Windows XP, or newer to "
       u"run."},
      {7617, u"Error: Incompatible Windows Version"},
      {7618, u"Finish >"},
      {7619, u"Vantor Toolbar Installer"},
      {7620,
       u"The Vantor Toolbar has been successfully installed.  Are you sure you want to cancel "
       u"installation of Vantor Desktop Search?\n\nClicking Yes will cancel Vantor Desktop Search "
       u"Installation and exit the Vantor Toolbar Installer."},
      {7621, u"{percent}% downloaded ( {downloaded} {units} of {total} {units} )"},
      {7622, u"less than 5 seconds remaining"},
      {7623, u"{seconds} seconds remaining"},
      {7624, u"{minutes}:{seconds} remaining"},
      {7625, u"bytes"},
      {7626, u"kB"},
      {7627, u"MB"},
      {7628, u"GB"},
      {7629,
       u"The Vantor Toolbar has been successfully installed, however the included Custom Search "
       u"Buttons could not be installed and will not be available."},
      {7630, u"Toolbar Custom Search Buttons"},
  };
  for (const Case& c : cases) {
    std::vector<char16_t> buffer(1024, kPoison);
    const int length = os::LoadStringW(Program(), c.id, buffer.data(), 1024);
    ASSERT_EQ(length, static_cast<int>(c.text.size())) << "id " << c.id;
    EXPECT_EQ(Show(std::u16string(buffer.data(), length)), Show(c.text)) << "id " << c.id;
    EXPECT_EQ(buffer[length], u'\0') << "id " << c.id;
  }
}

TEST(OsResources, IdsOutsideTheTableLoadNothing) {
  // 7605, 7631 and 7633 lie in blocks that exist; 0 and 65535 in blocks that do not.
  for (os::UINT id : {7605u, 7631u, 7633u, 0u, 9999u, 65535u}) {
    std::vector<char16_t> buffer(16, kPoison);
    EXPECT_EQ(os::LoadStringW(Program(), id, buffer.data(), 16), 0) << "id " << id;
  }
}

TEST(OsResources, LoadStringWithoutABufferPointsAtTheTable) {
  for (os::UINT id : {240u, 7618u}) {
    const char16_t* text = nullptr;
    const int length = os::LoadStringW(Program(), id, reinterpret_cast<os::LPWSTR>(&text), 0);
    ASSERT_NE(text, nullptr) << "id " << id;
    std::vector<char16_t> copy(64, kPoison);
    ASSERT_EQ(os::LoadStringW(Program(), id, copy.data(), 64), length) << "id " << id;
    // The string in place is counted, not null terminated.
    EXPECT_EQ(std::u16string(text, length), std::u16string(copy.data(), length)) << "id " << id;
  }
}

TEST(OsResources, LoadStringTruncatesAndTerminates) {
  std::vector<char16_t> buffer(8, kPoison);
  EXPECT_EQ(os::LoadStringW(Program(), 7618, buffer.data(), 5), 4);
  EXPECT_EQ(std::u16string(buffer.data()), u"Fini");
  EXPECT_EQ(buffer[5], kPoison);  // nothing past the size given

  // Room for the null alone: nothing is loaded. (Whether the null itself is
  // written is left open: Wine leaves the buffer untouched.)
  buffer.assign(8, kPoison);
  EXPECT_EQ(os::LoadStringW(Program(), 7618, buffer.data(), 1), 0);
  EXPECT_EQ(buffer[1], kPoison);
}

TEST(OsResources, TheAnsiCodePageIsWindows1252) {
  struct Case {
    unsigned char byte;
    char16_t wide;
  };
  const Case cases[] = {
      {0x41, u'A'},   {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A},
      {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020}, {0x87, 0x2021},
      {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152},
      {0x8D, 0x008D}, {0x8E, 0x017D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018},
      {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013},
      {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A},
      {0x9C, 0x0153}, {0x9D, 0x009D}, {0x9E, 0x017E}, {0x9F, 0x0178}, {0xA0, 0x00A0},
      {0xE9, 0x00E9}, {0xFF, 0x00FF},
  };
  for (os::UINT codePage : {os::CP_THREAD_ACP, os::CP_ACP}) {
    for (const Case& c : cases) {
      const char byte = static_cast<char>(c.byte);
      char16_t wide[2] = {kPoison, kPoison};
      EXPECT_EQ(os::MultiByteToWideChar(codePage, 0, &byte, 1, wide, 2), 1)
          << "byte " << int{c.byte};
      EXPECT_EQ(static_cast<unsigned>(wide[0]), static_cast<unsigned>(c.wide))
          << "code page " << codePage << " byte " << int{c.byte};
      EXPECT_EQ(wide[1], kPoison);
    }
  }
}

TEST(OsResources, MultiByteToWideCharSizesAndBuffers) {
  const char text[] = "caf\xE9";
  // A size query counts the units; -1 takes the terminating null along.
  EXPECT_EQ(os::MultiByteToWideChar(os::CP_THREAD_ACP, 0, text, 4, nullptr, 0), 4);
  EXPECT_EQ(os::MultiByteToWideChar(os::CP_THREAD_ACP, 0, text, -1, nullptr, 0), 5);

  char16_t wide[8];
  std::fill(std::begin(wide), std::end(wide), kPoison);
  EXPECT_EQ(os::MultiByteToWideChar(os::CP_THREAD_ACP, 0, text, -1, wide, 8), 5);
  EXPECT_EQ(std::u16string(wide), u"caf\u00e9");
  EXPECT_EQ(wide[5], kPoison);

  os::SetLastError(kPoisonError);
  EXPECT_EQ(os::MultiByteToWideChar(os::CP_THREAD_ACP, 0, text, 4, wide, 3), 0);
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_INSUFFICIENT_BUFFER));

  os::SetLastError(kPoisonError);
  EXPECT_EQ(os::MultiByteToWideChar(os::CP_THREAD_ACP, 0, text, 0, wide, 8), 0);
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_INVALID_PARAMETER));
}

TEST(OsResources, Utf8IsDecodedWithReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u16string wide;
  };
  const Case cases[] = {
      {"caf\xC3\xA9", u"caf\u00e9"},
      {"\xE2\x82\xAC", u"\u20ac"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // a surrogate pair
      {"a\xC3(", u"a\uFFFD("},              // a lead byte without its continuation
      {"\xC0\xAF", u"\uFFFD\uFFFD"},        // an overlong form
  };
  for (const Case& c : cases) {
    std::vector<char16_t> wide(16, kPoison);
    const int length = os::MultiByteToWideChar(os::CP_UTF8, 0, c.bytes.data(),
                                               static_cast<int>(c.bytes.size()), wide.data(), 16);
    EXPECT_EQ(Show(std::u16string(wide.data(), length > 0 ? length : 0)), Show(c.wide))
        << "bytes " << c.bytes;
  }

  const std::string bad = "a\xC3(";
  char16_t wide[8];
  os::SetLastError(kPoisonError);
  EXPECT_EQ(os::MultiByteToWideChar(os::CP_UTF8, 0x8 /* MB_ERR_INVALID_CHARS */, bad.data(),
                                    static_cast<int>(bad.size()), wide, 8),
            0);
  EXPECT_EQ(os::GetLastError(), os::ERROR_NO_UNICODE_TRANSLATION);
}

TEST(OsResources, TheProgramsModuleAndPath) {
  const HMODULE module = Program();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(os::GetModuleHandleW(nullptr), module);

  char16_t path[os::MAX_PATH + 1];
  const DWORD length = os::GetModuleFileNameW(module, path, os::MAX_PATH + 1);
  ASSERT_GT(length, 3u);
  const std::u16string full(path, length);
  EXPECT_EQ(path[length], u'\0');
  // A drive path whose last part is this program.
  EXPECT_EQ(full.substr(1, 2), u":\\") << Show(full);
  EXPECT_EQ(full.find(u'/'), std::u16string::npos) << Show(full);
  EXPECT_EQ(full.substr(full.rfind(u'\\') + 1, 10), u"unit_tests") << Show(full);

  // Too small a buffer: the call says so and returns the buffer's size.
  std::fill(std::begin(path), std::end(path), kPoison);
  os::SetLastError(kPoisonError);
  EXPECT_EQ(os::GetModuleFileNameW(module, path, 4), 4u);
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(path[4], kPoison);
}

TEST(OsResources, ATruncatedModulePathEndsWithANull) {
  if (vt::test::RunningOnWine()) {
    GTEST_SKIP() << "Wine fills the whole buffer without a null, as Windows XP did; Windows "
                    "terminates the truncated path since Vista";
  }
  char16_t full[os::MAX_PATH + 1];
  ASSERT_GT(os::GetModuleFileNameW(Program(), full, os::MAX_PATH + 1), 3u);
  char16_t path[8];
  std::fill(std::begin(path), std::end(path), kPoison);
  EXPECT_EQ(os::GetModuleFileNameW(Program(), path, 4), 4u);
  EXPECT_EQ(std::u16string(path, 4), std::u16string(full, 3) + u'\0');
}

}  // namespace
