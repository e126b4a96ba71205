// The registry calls of the seam, checked as an oracle: the same source runs
// against the stand-in and, cross-built, against Windows (Wine), so every
// expectation here is Windows' own behaviour. Out-buffers and out-parameters
// are poisoned first, so that an overrun or a touched parameter shows, and
// failures print what came back. Where Wine differs from Windows the test
// says so and expects Windows' behaviour everywhere but under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/registry.h"
#include "support/scratch.h"
#include "support/text.h"
#include "support/wine.h"

namespace vt {
namespace {

using os::BYTE;
using os::DWORD;
using os::HKEY;
using os::HKEY_CURRENT_USER;
using os::HKEY_LOCAL_MACHINE;
using os::LSTATUS;

constexpr BYTE kPoison = 0xCC;
constexpr DWORD kPoisonDword = 0xCCCCCCCC;
const HKEY kPoisonKey = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x5A5A5A5A));

using vt::test::Show;

std::string Hex(const BYTE* bytes, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    out += pair;
  }
  return out;
}

template <std::size_t N>
std::string Hex(const std::array<BYTE, N>& bytes) {
  return Hex(bytes.data(), N);
}

// A data buffer full of poison.
struct Buffer {
  std::array<BYTE, 64> bytes;
  Buffer() { bytes.fill(kPoison); }
  BYTE* data() { return bytes.data(); }
  bool PoisonFrom(std::size_t offset) const {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end(),
                       [](BYTE b) { return b == kPoison; });
  }
};

std::vector<BYTE> Bytes(const std::u16string& text, bool withNull) {
  std::vector<BYTE> out;
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  if (withNull) {
    out.insert(out.end(), {0, 0});
  }
  return out;
}

class OsRegistry : public ::testing::Test {
 protected:
  void TearDown() override {
    // Tests that write below HKEY_LOCAL_MACHINE use the scratch key's path
    // there too; the Windows scratch only cleans HKEY_CURRENT_USER.
    os::SHDeleteKeyW(HKEY_LOCAL_MACHINE, scratch_.UserKey().c_str());
  }

  std::u16string Path(const std::u16string& below = u"") const {
    return below.empty() ? scratch_.UserKey() : scratch_.UserKey() + u"\\" + below;
  }

  static bool Exists(HKEY root, const std::u16string& path) {
    HKEY key = nullptr;
    if (os::RegOpenKeyExW(root, path.c_str(), 0, os::KEY_READ, &key) != os::ERROR_SUCCESS) {
      return false;
    }
    os::RegCloseKey(key);
    return true;
  }

  // Creates the scratch key (or one below it) and returns an all-access handle.
  HKEY Create(const std::u16string& below = u"") {
    HKEY key = nullptr;
    EXPECT_EQ(os::RegCreateKeyExW(HKEY_CURRENT_USER, Path(below).c_str(), 0, nullptr,
                                  os::REG_OPTION_NON_VOLATILE, os::KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
              os::ERROR_SUCCESS);
    return key;
  }

  static void SetText(HKEY key, const char16_t* name, const std::u16string& text) {
    std::vector<BYTE> bytes = Bytes(text, true);
    ASSERT_EQ(os::RegSetValueExW(key, name, 0, os::REG_SZ, bytes.data(),
                                 static_cast<DWORD>(bytes.size())),
              os::ERROR_SUCCESS);
  }

  // The names RegEnumValueW gives, in its order, up to ERROR_NO_MORE_ITEMS.
  static std::vector<std::u16string> ValueNames(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD index = 0;; ++index) {
      char16_t name[64];
      DWORD chars = 64;
      LSTATUS status =
          os::RegEnumValueW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
      if (status != os::ERROR_SUCCESS) {
        EXPECT_EQ(status, os::ERROR_NO_MORE_ITEMS) << "at index " << index;
        break;
      }
      names.emplace_back(name, chars);
    }
    return names;
  }

  static std::string Join(const std::vector<std::u16string>& names) {
    std::string out;
    for (const std::u16string& name : names) {
      // Appended, never `literal + temporary`: GCC 12 at -O3 reports a
      // false -Wrestrict overlap in that form.
      if (!out.empty()) out += ',';
      out += Show(name);
    }
    return out;
  }

  test::Scratch scratch_;
};

// What RegSetValueExW and SHSetValueW store, byte for byte. Windows adds the
// terminating null a caller left out of a string's size when the buffer has
// one right behind the data; binary data is never touched.
TEST_F(OsRegistry, StoresBytesAsGivenAndCompletesAStringsNull) {
  struct Row {
    const char* what;
    DWORD type;
    std::u16string source;  // the caller's buffer, with the null behind it
    DWORD size;
    DWORD stored;
  };
  const Row rows[] = {
      {"string with its null", os::REG_SZ, u"abc", 8, 8},
      {"string without its null, null behind", os::REG_SZ, u"abc", 6, 8},
      {"string cut short, no null behind", os::REG_SZ, u"abcd", 6, 6},
      {"odd size", os::REG_SZ, u"abcd", 5, 5},
      {"empty data", os::REG_SZ, u"abc", 0, 0},
      {"empty string with its null", os::REG_SZ, u"", 2, 2},
      {"binary", os::REG_BINARY, u"abc", 6, 6},
      {"short dword", os::REG_DWORD, u"ab", 3, 3},
      {"type of our own", 0x1234, u"ab", 4, 4},
  };
  HKEY key = Create();
  for (bool shell : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (shell ? " (SHSetValueW)" : " (RegSetValueExW)"));
      const std::vector<BYTE> source = Bytes(row.source, true);
      const char16_t* name = shell ? u"shell" : u"plain";
      LSTATUS status = shell ? os::SHSetValueW(HKEY_CURRENT_USER, Path().c_str(), name, row.type,
                                               source.data(), row.size)
                             : os::RegSetValueExW(key, name, 0, row.type, source.data(), row.size);
      ASSERT_EQ(status, os::ERROR_SUCCESS);

      // One byte of room more than the data: too little for the null a
      // read adds behind a string that lacks one, enough to show an overrun.
      Buffer read;
      DWORD size = row.stored + 1;
      DWORD type = kPoisonDword;
      ASSERT_EQ(os::RegQueryValueExW(key, name, nullptr, &type, read.data(), &size),
                os::ERROR_SUCCESS);
      EXPECT_EQ(type, row.type);
      EXPECT_EQ(size, row.stored) << "read " << Hex(read.bytes);
      EXPECT_EQ(Hex(read.data(), row.stored), Hex(source.data(), row.stored));
      EXPECT_TRUE(read.PoisonFrom(row.stored)) << Hex(read.bytes);
    }
  }
  os::RegCloseKey(key);
}

// RegQueryValueExW: without a buffer only the size; a buffer too small is
// left alone and the size needed comes back; nothing is added behind data.
TEST_F(OsRegistry, QueryReportsSizesAndMoreData) {
  HKEY key = Create();
  SetText(key, u"text", u"abc");  // 8 bytes
  struct Row {
    const char* what;
    const char16_t* name;
    bool buffer;
    DWORD capacity;
    LSTATUS status;
    DWORD size;   // what *size holds afterwards
    DWORD type;   // what *type holds afterwards
    bool copied;  // the 8 bytes arrived
  };
  const Row rows[] = {
      {"size only", u"text", false, kPoisonDword, os::ERROR_SUCCESS, 8, os::REG_SZ, false},
      {"no room", u"text", true, 0, os::ERROR_MORE_DATA, 8, os::REG_SZ, false},
      {"one byte short", u"text", true, 7, os::ERROR_MORE_DATA, 8, os::REG_SZ, false},
      {"exact", u"text", true, 8, os::ERROR_SUCCESS, 8, os::REG_SZ, true},
      {"roomy", u"text", true, 64, os::ERROR_SUCCESS, 8, os::REG_SZ, true},
      {"other case", u"TEXT", true, 64, os::ERROR_SUCCESS, 8, os::REG_SZ, true},
      {"missing, buffer", u"none", true, 64, os::ERROR_FILE_NOT_FOUND, 64, kPoisonDword, false},
      {"missing, size only", u"none", false, kPoisonDword, os::ERROR_FILE_NOT_FOUND, 0,
       kPoisonDword, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Buffer read;
    DWORD size = row.capacity;
    DWORD type = kPoisonDword;
    EXPECT_EQ(os::RegQueryValueExW(key, row.name, nullptr, &type,
                                   row.buffer ? read.data() : nullptr, &size),
              row.status);
    EXPECT_EQ(size, row.size);
    EXPECT_EQ(type, row.type);
    if (row.copied) {
      EXPECT_EQ(Hex(read.data(), 10), Hex(Bytes(u"abc", true).data(), 8) + "cccc");
    } else {
      EXPECT_TRUE(read.PoisonFrom(0)) << Hex(read.bytes);
    }
  }
  os::RegCloseKey(key);
}

// A read ends a string that lacks its null with one when the buffer has
// room for it behind the data; the size reported stays the stored one.
// SHGetValueW reads through RegQueryValueExW and does the same.
TEST_F(OsRegistry, ReadsEndAStringWhenThereIsRoom) {
  HKEY key = Create();
  const std::vector<BYTE> source = Bytes(u"abcd", true);
  ASSERT_EQ(os::RegSetValueExW(key, u"cut", 0, os::REG_SZ, source.data(), 6), os::ERROR_SUCCESS);
  ASSERT_EQ(os::RegSetValueExW(key, u"odd", 0, os::REG_SZ, source.data(), 5), os::ERROR_SUCCESS);
  SetText(key, u"whole", u"abc");
  ASSERT_EQ(os::RegSetValueExW(key, u"bin", 0, os::REG_BINARY, source.data(), 6),
            os::ERROR_SUCCESS);
  struct Row {
    const char16_t* name;
    DWORD capacity;
    LSTATUS status;
    DWORD size;
    const char* expected;  // the buffer's first 10 bytes afterwards
  };
  const Row rows[] = {
      {u"cut", 5, os::ERROR_MORE_DATA, 6, "cccccccccccccccccccc"},
      {u"cut", 6, os::ERROR_SUCCESS, 6, "610062006300cccccccc"},
      {u"cut", 7, os::ERROR_SUCCESS, 6, "610062006300cccccccc"},
      {u"cut", 8, os::ERROR_SUCCESS, 6, "6100620063000000cccc"},
      {u"cut", 64, os::ERROR_SUCCESS, 6, "6100620063000000cccc"},
      {u"odd", 6, os::ERROR_SUCCESS, 5, "6100620063cccccccccc"},
      {u"odd", 7, os::ERROR_SUCCESS, 5, "61006200630000cccccc"},
      {u"whole", 64, os::ERROR_SUCCESS, 8, "6100620063000000cccc"},
      {u"bin", 64, os::ERROR_SUCCESS, 6, "610062006300cccccccc"},
  };
  for (bool shell : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(Show(row.name) + " into " + std::to_string(row.capacity) +
                   (shell ? " (SHGetValueW)" : " (RegQueryValueExW)"));
      Buffer read;
      DWORD size = row.capacity;
      LSTATUS status =
          shell ? os::SHGetValueW(HKEY_CURRENT_USER, Path().c_str(), row.name, nullptr, read.data(),
                                  &size)
                : os::RegQueryValueExW(key, row.name, nullptr, nullptr, read.data(), &size);
      EXPECT_EQ(status, row.status);
      EXPECT_EQ(size, row.size);
      EXPECT_EQ(Hex(read.data(), 10), row.expected);
    }
  }
  os::RegCloseKey(key);
}

// Which calls create keys: RegCreateKeyExW and SHSetValueW make every
// missing key on the path; opening, reading and deleting never do.
TEST_F(OsRegistry, OnlyCreateAndSetMakeMissingKeys) {
  const std::u16string path = Path(u"a\\b\\c");
  DWORD data = 7;
  struct Row {
    const char* call;
    LSTATUS status;
    bool creates;
  };
  auto run = [&](int which) -> LSTATUS {
    HKEY key = kPoisonKey;
    LSTATUS status = os::ERROR_SUCCESS;
    switch (which) {
      case 0:
        status = os::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, os::KEY_ALL_ACCESS, &key);
        break;
      case 1:
        status = os::SHGetValueW(HKEY_CURRENT_USER, path.c_str(), u"v", nullptr, nullptr, nullptr);
        break;
      case 2:
        status = os::SHDeleteValueW(HKEY_CURRENT_USER, path.c_str(), u"v");
        break;
      case 3:
        status = os::SHDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
        break;
      case 4:
        status = os::SHSetValueW(HKEY_CURRENT_USER, path.c_str(), u"v", os::REG_DWORD, &data, 4);
        break;
      case 5:
        // Even a read-only request creates.
        status =
            os::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr,
                                os::REG_OPTION_NON_VOLATILE, os::KEY_READ, nullptr, &key, nullptr);
        break;
    }
    if (status == os::ERROR_SUCCESS && key != kPoisonKey) {
      os::RegCloseKey(key);
    }
    return status;
  };
  const Row rows[] = {
      {"RegOpenKeyExW", os::ERROR_FILE_NOT_FOUND, false},
      {"SHGetValueW", os::ERROR_FILE_NOT_FOUND, false},
      {"SHDeleteValueW", os::ERROR_FILE_NOT_FOUND, false},
      {"SHDeleteKeyW", os::ERROR_FILE_NOT_FOUND, false},
      {"SHSetValueW", os::ERROR_SUCCESS, true},
      {"RegCreateKeyExW with KEY_READ", os::ERROR_SUCCESS, true},
  };
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(rows[i].call);
    os::SHDeleteKeyW(HKEY_CURRENT_USER, Path().c_str());
    ASSERT_FALSE(Exists(HKEY_CURRENT_USER, Path()));
    EXPECT_EQ(run(i), rows[i].status);
    EXPECT_EQ(Exists(HKEY_CURRENT_USER, path), rows[i].creates);
    EXPECT_EQ(Exists(HKEY_CURRENT_USER, Path(u"a")), rows[i].creates);
  }
}

TEST_F(OsRegistry, CreateTellsNewFromExistingAndTakesATrailingBackslash) {
  struct Row {
    std::u16string below;
    DWORD disposition;
  };
  const Row rows[] = {
      {u"One\\Two\\", os::REG_CREATED_NEW_KEY},  // makes One and Two
      {u"One\\Two", os::REG_OPENED_EXISTING_KEY}, {u"one\\TWO\\", os::REG_OPENED_EXISTING_KEY},
      {u"One", os::REG_OPENED_EXISTING_KEY},      {u"One\\Three", os::REG_CREATED_NEW_KEY},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Show(row.below));
    HKEY key = kPoisonKey;
    DWORD disposition = kPoisonDword;
    ASSERT_EQ(os::RegCreateKeyExW(HKEY_CURRENT_USER, Path(row.below).c_str(), 0, nullptr,
                                  os::REG_OPTION_NON_VOLATILE, os::KEY_ALL_ACCESS, nullptr, &key,
                                  &disposition),
              os::ERROR_SUCCESS);
    EXPECT_EQ(disposition, row.disposition);
    EXPECT_NE(key, kPoisonKey);
    os::RegCloseKey(key);
  }
  HKEY key = kPoisonKey;
  EXPECT_EQ(
      os::RegOpenKeyExW(HKEY_CURRENT_USER, Path(u"ONE\\two\\").c_str(), 0, os::KEY_READ, &key),
      os::ERROR_SUCCESS);
  os::RegCloseKey(key);
}

TEST_F(OsRegistry, PathsMayNotStartWithABackslash) {
  std::u16string path(1, u'\\');
  path += Path(u"Lead");
  HKEY key = kPoisonKey;
  EXPECT_EQ(
      os::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, os::REG_OPTION_NON_VOLATILE,
                          os::KEY_ALL_ACCESS, nullptr, &key, nullptr),
      os::ERROR_BAD_PATHNAME);
  os::RegCloseKey(Create(u"Lead"));
  EXPECT_EQ(os::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, os::KEY_READ, &key),
            os::ERROR_BAD_PATHNAME);
}

// Opening a predefined key without a subkey gives that same key back; any
// other key gives a new handle of its own.
TEST_F(OsRegistry, OpeningWithoutASubkey) {
  for (const char16_t* subKey : {static_cast<const char16_t*>(nullptr), u""}) {
    HKEY key = kPoisonKey;
    EXPECT_EQ(os::RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, os::KEY_READ, &key),
              os::ERROR_SUCCESS);
    EXPECT_EQ(key, HKEY_CURRENT_USER);
    EXPECT_EQ(os::RegCloseKey(key), os::ERROR_SUCCESS);
  }
  HKEY parent = Create();
  HKEY again = kPoisonKey;
  ASSERT_EQ(os::RegOpenKeyExW(parent, u"", 0, os::KEY_ALL_ACCESS, &again), os::ERROR_SUCCESS);
  EXPECT_NE(again, parent);
  EXPECT_EQ(os::RegCloseKey(parent), os::ERROR_SUCCESS);
  SetText(again, u"still", u"works");
  EXPECT_EQ(os::RegCloseKey(again), os::ERROR_SUCCESS);
}

// Names are compared without regard to case and kept as first written.
TEST_F(OsRegistry, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  HKEY key = Create(u"MiXed");
  SetText(key, u"Name", u"first");
  SetText(key, u"NAME", u"second");
  SetText(key, u"\u00e9t\u00e9", u"latin");
  SetText(key, u"\u00df", u"sharp s");
  std::vector<std::u16string> names = ValueNames(key);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(Join(names), Join({u"Name", u"\u00df", u"\u00e9t\u00e9"}));

  struct Row {
    const char16_t* asked;
    LSTATUS status;
  };
  const Row rows[] = {
      {u"name", os::ERROR_SUCCESS},
      {u"\u00c9T\u00c9", os::ERROR_SUCCESS},  // Latin-1 letters fold too
      {u"SS", os::ERROR_FILE_NOT_FOUND},      // but ß has no one-letter capital
  };
  for (const Row& row : rows) {
    DWORD size = 0;
    EXPECT_EQ(os::RegQueryValueExW(key, row.asked, nullptr, nullptr, nullptr, &size), row.status)
        << Show(row.asked);
  }
  char16_t text[16] = {};
  DWORD size = sizeof text;
  ASSERT_EQ(
      os::SHGetValueW(HKEY_CURRENT_USER, Path(u"mixed").c_str(), u"nAmE", nullptr, text, &size),
      os::ERROR_SUCCESS);
  EXPECT_EQ(Show(text), "second");
  os::RegCloseKey(key);
}

// Windows keeps values in the order they were made (setting one again keeps
// its place) and enumerates them in that order; Wine sorts them by name.
TEST_F(OsRegistry, ValuesEnumerateInTheirOrderUntilNoMoreItems) {
  HKEY key = Create();
  for (const char16_t* name : {u"zeta", u"Alpha", u"mid", u""}) {
    SetText(key, name, u"x");
  }
  SetText(key, u"ALPHA", u"again");
  const std::vector<std::u16string> made = {u"zeta", u"Alpha", u"mid", u""};
  const std::vector<std::u16string> sorted = {u"", u"Alpha", u"mid", u"zeta"};
  EXPECT_EQ(Join(ValueNames(key)), Join(test::RunningOnWine() ? sorted : made));

  ASSERT_EQ(os::SHDeleteValueW(key, nullptr, u"Alpha"), os::ERROR_SUCCESS);
  const std::vector<std::u16string> rest = {u"zeta", u"mid", u""};
  const std::vector<std::u16string> restSorted = {u"", u"mid", u"zeta"};
  EXPECT_EQ(Join(ValueNames(key)), Join(test::RunningOnWine() ? restSorted : rest));

  char16_t name[8];
  DWORD chars = 8;
  EXPECT_EQ(os::RegEnumValueW(key, 3, name, &chars, nullptr, nullptr, nullptr, nullptr),
            os::ERROR_NO_MORE_ITEMS);
  os::RegCloseKey(key);
}

// RegEnumValueW with buffers too small: a name that does not fit with its
// null leaves name and data alone; data that does not fit leaves the data
// alone but delivers the name. Type and size are reported either way.
TEST_F(OsRegistry, EnumerationReportsWhatDoesNotFit) {
  HKEY key = Create();
  SetText(key, u"Test", u"foobar");  // 14 bytes
  struct Row {
    const char* what;
    DWORD nameCapacity;
    bool data;
    DWORD dataCapacity;
    LSTATUS status;
    DWORD nameChars;   // *valueNameChars afterwards
    bool nameWritten;  // "Test" and its null arrived
    DWORD size;        // *size afterwards
    bool dataWritten;
  };
  const Row rows[] = {
      {"both fit", 5, true, 14, os::ERROR_SUCCESS, 4, true, 14, true},
      {"name without room for its null", 4, true, 64, os::ERROR_MORE_DATA, 4, false, 14, false},
      {"no room for the name", 0, true, 64, os::ERROR_MORE_DATA, 0, false, 14, false},
      {"both too small", 2, true, 2, os::ERROR_MORE_DATA, 2, false, 14, false},
      {"data one byte short", 64, true, 13, os::ERROR_MORE_DATA, 4, true, 14, false},
      {"size only", 64, false, kPoisonDword, os::ERROR_SUCCESS, 4, true, 14, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::array<char16_t, 80> name;
    name.fill(0xCCCC);
    Buffer data;
    DWORD chars = row.nameCapacity;
    DWORD type = kPoisonDword;
    DWORD size = row.dataCapacity;
    EXPECT_EQ(os::RegEnumValueW(key, 0, name.data(), &chars, nullptr, &type,
                                row.data ? data.data() : nullptr, &size),
              row.status);
    EXPECT_EQ(chars, row.nameChars);
    EXPECT_EQ(type, os::REG_SZ);
    EXPECT_EQ(size, row.size);
    if (row.nameWritten) {
      EXPECT_EQ(Show(std::u16string(name.data(), 5)), Show(std::u16string(u"Test\0", 5)));
      EXPECT_EQ(name[5], 0xCCCC);
    } else {
      EXPECT_EQ(name[0], 0xCCCC);
    }
    if (row.dataWritten) {
      EXPECT_EQ(Hex(data.data(), 14), Hex(Bytes(u"foobar", true).data(), 14));
      EXPECT_TRUE(data.PoisonFrom(14)) << Hex(data.bytes);
    } else {
      EXPECT_TRUE(data.PoisonFrom(0)) << Hex(data.bytes);
    }
  }
  os::RegCloseKey(key);
}

TEST_F(OsRegistry, InfoCountsSubkeysValuesAndLongest) {
  HKEY key = Create();
  for (const char16_t* below : {u"a", u"longest", u"longest\\deeper-and-longer-still"}) {
    os::RegCloseKey(Create(below));
  }
  SetText(key, u"x", u"0123456789");  // 22 bytes
  SetText(key, u"yyyy", u"");
  DWORD number = 7;
  ASSERT_EQ(os::RegSetValueExW(key, u"zz", 0, os::REG_DWORD, reinterpret_cast<BYTE*>(&number), 4),
            os::ERROR_SUCCESS);

  DWORD subKeys = kPoisonDword, maxSubKey = kPoisonDword, values = kPoisonDword;
  DWORD maxName = kPoisonDword, maxData = kPoisonDword;
  ASSERT_EQ(os::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                                 &values, &maxName, &maxData, nullptr, nullptr),
            os::ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 2u);
  EXPECT_EQ(maxSubKey, 7u);  // "longest", without its null; grandchildren do not count
  EXPECT_EQ(values, 3u);
  EXPECT_EQ(maxName, 4u);
  EXPECT_EQ(maxData, 22u);

  HKEY empty = Create(u"a");
  ASSERT_EQ(os::RegQueryInfoKeyW(empty, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                                 &values, &maxName, &maxData, nullptr, nullptr),
            os::ERROR_SUCCESS);
  EXPECT_EQ(subKeys + maxSubKey + values + maxName + maxData, 0u);
  os::RegCloseKey(empty);
  os::RegCloseKey(key);
}

// SHDeleteKeyW takes the key with all below it; a handle still open on a
// key that went reports ERROR_KEY_DELETED and can still be closed.
TEST_F(OsRegistry, DeleteKeyRemovesTheWholeTree) {
  HKEY deep = Create(u"tree\\branch\\leaf");
  SetText(deep, u"v", u"x");
  os::RegCloseKey(Create(u"sibling"));
  HKEY branch = Create(u"tree\\branch");

  ASSERT_EQ(os::SHDeleteKeyW(HKEY_CURRENT_USER, Path(u"TREE").c_str()), os::ERROR_SUCCESS);
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, Path(u"tree")));
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, Path(u"sibling")));
  DWORD size = 0;
  EXPECT_EQ(os::RegQueryValueExW(deep, u"v", nullptr, nullptr, nullptr, &size),
            os::ERROR_KEY_DELETED);
  EXPECT_EQ(os::RegSetValueExW(branch, u"v", 0, os::REG_BINARY, nullptr, 0), os::ERROR_KEY_DELETED);
  EXPECT_EQ(os::RegCloseKey(deep), os::ERROR_SUCCESS);
  EXPECT_EQ(os::RegCloseKey(branch), os::ERROR_SUCCESS);

  EXPECT_EQ(os::SHDeleteKeyW(HKEY_CURRENT_USER, Path(u"tree").c_str()), os::ERROR_FILE_NOT_FOUND);
}

TEST_F(OsRegistry, DeleteValueNamesSubkeyAndValue) {
  HKEY key = Create(u"sub");
  SetText(key, u"v", u"x");
  SetText(key, nullptr, u"default");
  struct Row {
    const char16_t* below;
    const char16_t* value;
    LSTATUS status;
  };
  const Row rows[] = {
      {u"sub", u"V", os::ERROR_SUCCESS},
      {u"sub", u"v", os::ERROR_FILE_NOT_FOUND},
      {u"sub", nullptr, os::ERROR_SUCCESS},  // the default value
      {u"none", u"v", os::ERROR_FILE_NOT_FOUND},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(os::SHDeleteValueW(HKEY_CURRENT_USER, Path(row.below).c_str(), row.value), row.status)
        << Show(row.below) << " " << (row.value ? Show(row.value) : "(default)");
  }
  EXPECT_EQ(Join(ValueNames(key)), "");
  os::RegCloseKey(key);
}

// Writing through a handle needs the right it was opened with; creating a
// subkey or a shell call with a subkey of its own does not.
TEST_F(OsRegistry, HandlesKeepTheirAccess) {
  os::RegCloseKey(Create());
  HKEY reader = kPoisonKey;
  ASSERT_EQ(os::RegOpenKeyExW(HKEY_CURRENT_USER, Path().c_str(), 0, os::KEY_READ, &reader),
            os::ERROR_SUCCESS);
  const std::vector<BYTE> data = Bytes(u"x", true);
  EXPECT_EQ(os::RegSetValueExW(reader, u"v", 0, os::REG_SZ, data.data(), 4),
            os::ERROR_ACCESS_DENIED);
  EXPECT_EQ(os::SHSetValueW(reader, nullptr, u"v", os::REG_SZ, data.data(), 4),
            os::ERROR_ACCESS_DENIED);
  EXPECT_EQ(os::SHSetValueW(reader, u"sub", u"v", os::REG_SZ, data.data(), 4), os::ERROR_SUCCESS);
  HKEY child = kPoisonKey;
  EXPECT_EQ(os::RegCreateKeyExW(reader, u"child", 0, nullptr, os::REG_OPTION_NON_VOLATILE,
                                os::KEY_ALL_ACCESS, nullptr, &child, nullptr),
            os::ERROR_SUCCESS);
  os::RegCloseKey(child);
  EXPECT_EQ(os::SHDeleteKeyW(reader, u"child"), os::ERROR_SUCCESS);
  os::RegCloseKey(reader);

  HKEY writer = kPoisonKey;
  ASSERT_EQ(os::RegOpenKeyExW(HKEY_CURRENT_USER, Path().c_str(), 0, os::KEY_WRITE, &writer),
            os::ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(os::RegQueryValueExW(writer, u"v", nullptr, nullptr, nullptr, &size),
            os::ERROR_ACCESS_DENIED);
  os::RegCloseKey(writer);
}

TEST_F(OsRegistry, ClosingHandles) {
  HKEY key = Create();
  EXPECT_EQ(os::RegCloseKey(key), os::ERROR_SUCCESS);
  EXPECT_EQ(os::RegCloseKey(key), os::ERROR_INVALID_HANDLE);
  EXPECT_EQ(os::RegCloseKey(nullptr), os::ERROR_INVALID_HANDLE);
  EXPECT_EQ(os::RegCloseKey(HKEY_CURRENT_USER), os::ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(os::RegQueryValueExW(HKEY_CURRENT_USER, u"no such value here", nullptr, nullptr,
                                 nullptr, &size),
            os::ERROR_FILE_NOT_FOUND)
      << "the predefined key still works after its close";
}

// HKEY_CLASSES_ROOT is written and read through
// HKEY_LOCAL_MACHINE\Software\Classes.
TEST_F(OsRegistry, ClassesRootIsTheMachinesClasses) {
  const std::u16string name = u"VantorTest.Class" + Path().substr(Path().rfind(u'\\') + 1);
  const std::vector<BYTE> data = Bytes(u"command", true);
  ASSERT_EQ(os::SHSetValueW(os::HKEY_CLASSES_ROOT, (name + u"\\shell").c_str(), nullptr, os::REG_SZ,
                            data.data(), static_cast<DWORD>(data.size())),
            os::ERROR_SUCCESS);
  char16_t text[16] = {};
  DWORD size = sizeof text;
  EXPECT_EQ(
      os::SHGetValueW(HKEY_LOCAL_MACHINE, (u"Software\\Classes\\" + name + u"\\shell").c_str(),
                      nullptr, nullptr, text, &size),
      os::ERROR_SUCCESS);
  EXPECT_EQ(Show(text), "command");
  EXPECT_EQ(os::SHDeleteKeyW(os::HKEY_CLASSES_ROOT, name.c_str()), os::ERROR_SUCCESS);
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\" + name));
}

// SHRegGetUSValueW: the user's value first, the machine's when the user has
// none (or when told to pass the user over), else the default data.
TEST_F(OsRegistry, UserValueBeforeMachineValue) {
  const std::u16string path = Path();
  auto put = [&](HKEY root, const char16_t* name, const std::u16string& text) {
    const std::vector<BYTE> data = Bytes(text, true);
    ASSERT_EQ(os::SHSetValueW(root, path.c_str(), name, os::REG_SZ, data.data(),
                              static_cast<DWORD>(data.size())),
              os::ERROR_SUCCESS);
  };
  put(HKEY_CURRENT_USER, u"both", u"user");
  put(HKEY_LOCAL_MACHINE, u"both", u"machine");
  put(HKEY_LOCAL_MACHINE, u"machine only", u"mach");
  put(HKEY_CURRENT_USER, u"user only", u"usr");
  struct Row {
    const char16_t* name;
    os::BOOL ignoreUser;
    LSTATUS status;
    const char* text;
  };
  const Row rows[] = {
      {u"both", 0, os::ERROR_SUCCESS, "user"},
      {u"both", 1, os::ERROR_SUCCESS, "machine"},
      {u"machine only", 0, os::ERROR_SUCCESS, "mach"},
      {u"user only", 0, os::ERROR_SUCCESS, "usr"},
      {u"user only", 1, os::ERROR_FILE_NOT_FOUND, ""},
      {u"nowhere", 0, os::ERROR_FILE_NOT_FOUND, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Show(row.name) + (row.ignoreUser ? " ignoring the user" : ""));
    char16_t text[16] = {};
    DWORD size = sizeof text;
    DWORD type = kPoisonDword;
    EXPECT_EQ(os::SHRegGetUSValueW(path.c_str(), row.name, &type, text, &size, row.ignoreUser,
                                   nullptr, 0),
              row.status);
    EXPECT_EQ(Show(text), row.text);
    if (row.status == os::ERROR_SUCCESS) {
      EXPECT_EQ(type, os::REG_SZ);
      EXPECT_EQ(size, (std::char_traits<char>::length(row.text) + 1) * 2);
    } else {
      EXPECT_EQ(type, kPoisonDword);
      EXPECT_EQ(size, sizeof text);
    }
  }

  // A missing value gives the default data, as much as the buffer holds;
  // the type is left as it was.
  char16_t fallback[] = u"dflt";
  for (DWORD capacity : {64u, 4u}) {
    Buffer read;
    DWORD size = capacity;
    DWORD type = kPoisonDword;
    EXPECT_EQ(os::SHRegGetUSValueW(path.c_str(), u"nowhere", &type, read.data(), &size, 0, fallback,
                                   sizeof fallback),
              os::ERROR_SUCCESS);
    DWORD expected = std::min<DWORD>(capacity, sizeof fallback);
    EXPECT_EQ(size, expected);
    EXPECT_EQ(type, kPoisonDword);
    EXPECT_EQ(Hex(read.data(), expected), Hex(reinterpret_cast<BYTE*>(fallback), expected));
    EXPECT_TRUE(read.PoisonFrom(expected)) << Hex(read.bytes);
  }
}

// Asked without a buffer, SHRegGetUSValueW reports the size only.
TEST_F(OsRegistry, UserValueSizeOnly) {
  if (test::RunningOnWine()) {
    GTEST_SKIP() << "Wine answers ERROR_INVALID_FUNCTION to a query without a buffer";
  }
  const std::vector<BYTE> data = Bytes(u"user", true);
  ASSERT_EQ(os::SHSetValueW(HKEY_CURRENT_USER, Path().c_str(), u"v", os::REG_SZ, data.data(),
                            static_cast<DWORD>(data.size())),
            os::ERROR_SUCCESS);
  DWORD size = kPoisonDword;
  DWORD type = kPoisonDword;
  EXPECT_EQ(os::SHRegGetUSValueW(Path().c_str(), u"v", &type, nullptr, &size, 0, nullptr, 0),
            os::ERROR_SUCCESS);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(type, os::REG_SZ);
}

}  // namespace
}  // namespace vt
