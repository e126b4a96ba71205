// The registry layer: RegKey, RegValueCursor and the one-call operations.
// Runs against the stand-in and, cross-built, against Windows.
#include <gtest/gtest.h>

#include <vector>

#include "os/registry.h"
#include "platform/registry.h"
#include "support/scratch.h"

namespace vt {
namespace {

using os::HKEY_CURRENT_USER;

// The stored type and bytes of a value, read through the seam.
struct Stored {
  os::LONG status = -1;
  os::DWORD type = 0;
  std::vector<os::BYTE> bytes;
};

// Raw bytes through RegQueryValueExW: SHGetValueW would add a null to
// string data stored without one.
Stored ReadStored(const Text& key, const Text& name) {
  Stored stored;
  os::HKEY handle = nullptr;
  stored.status = os::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, os::KEY_READ, &handle);
  if (stored.status != os::ERROR_SUCCESS) {
    return stored;
  }
  os::BYTE buffer[1024];
  os::DWORD size = sizeof buffer;
  stored.status = os::RegQueryValueExW(handle, name.c_str(), nullptr, &stored.type, buffer, &size);
  os::RegCloseKey(handle);
  if (stored.status == os::ERROR_SUCCESS) {
    stored.bytes.assign(buffer, buffer + size);
  }
  return stored;
}

bool KeyExists(const Text& key) {
  os::HKEY handle = nullptr;
  if (os::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, os::KEY_READ, &handle) !=
      os::ERROR_SUCCESS) {
    return false;
  }
  os::RegCloseKey(handle);
  return true;
}

class PlatformRegistry : public ::testing::Test {
 protected:
  test::Scratch scratch;
  const Text& key = scratch.UserKey();
};

TEST_F(PlatformRegistry, ClosedKeyRefusesEverything) {
  RegKey key(nullptr, u"Software", os::KEY_READ | os::KEY_WRITE);
  EXPECT_FALSE(key.IsOpen());
  os::DWORD value = 7;
  os::DWORD size = sizeof value;
  EXPECT_EQ(key.SetValue(u"v", &value, 4, os::REG_DWORD), os::ERROR_INVALID_HANDLE);
  EXPECT_EQ(key.QueryValue(u"v", &value, &size, nullptr), os::ERROR_INVALID_HANDLE);
  EXPECT_EQ(key.DeleteSubKey(u"x"), os::ERROR_INVALID_HANDLE);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(key.GetDword(u"v", 42), 42u);
  EXPECT_TRUE(key.GetString(u"v").empty());
  key.Close();
  key.Close();
  EXPECT_FALSE(key.IsOpen());
}

TEST_F(PlatformRegistry, OnlyWriteMasksCreateMissingKeys) {
  struct Case {
    os::REGSAM access;
    bool creates;
  };
  const Case cases[] = {{os::KEY_READ, false},
                        {os::KEY_WRITE, true},
                        {os::KEY_READ | os::KEY_WRITE, true},
                        {os::KEY_SET_VALUE, true},
                        {os::KEY_QUERY_VALUE, false}};
  int n = 0;
  for (const Case& c : cases) {
    Text path = key + u"\\k" + static_cast<char16_t>(u'0' + n++) + u"\\deeper";
    RegKey opened(HKEY_CURRENT_USER, path, c.access);
    EXPECT_EQ(opened.IsOpen(), c.creates) << "access " << std::hex << c.access;
    opened.Close();
    EXPECT_EQ(KeyExists(path), c.creates) << "access " << std::hex << c.access;
  }
}

TEST_F(PlatformRegistry, StringWritersDifferInTheTerminatingNull) {
  ASSERT_TRUE(WriteStringValue(HKEY_CURRENT_USER, key, u"plain", u"abc", Terminator::kOmitted));
  ASSERT_TRUE(WriteStringValue(HKEY_CURRENT_USER, key, u"counted", u"abc", Terminator::kStored));
  RegKey k(HKEY_CURRENT_USER, key, os::KEY_READ | os::KEY_WRITE);
  ASSERT_EQ(k.SetString(u"set", u"abc", Terminator::kStored), os::ERROR_SUCCESS);
  ASSERT_EQ(k.SetString(u"set short", u"abc", Terminator::kOmitted), os::ERROR_SUCCESS);
  ASSERT_TRUE(WriteStringValue(HKEY_CURRENT_USER, key, u"empty", u"", Terminator::kOmitted));

  const std::vector<os::BYTE> abc = {'a', 0, 'b', 0, 'c', 0};
  std::vector<os::BYTE> abcNull = abc;
  abcNull.insert(abcNull.end(), {0, 0});
  EXPECT_EQ(ReadStored(key, u"plain").bytes, abc);
  EXPECT_EQ(ReadStored(key, u"counted").bytes, abcNull);
  EXPECT_EQ(ReadStored(key, u"set").bytes, abcNull);
  EXPECT_EQ(ReadStored(key, u"set short").bytes, abc);
  EXPECT_EQ(ReadStored(key, u"empty").type, os::REG_SZ);
  // Readers accept both forms.
  EXPECT_TRUE(ReadStringValue(HKEY_CURRENT_USER, key, u"plain") == u"abc");
  EXPECT_TRUE(ReadStringValue(HKEY_CURRENT_USER, key, u"counted") == u"abc");
  EXPECT_TRUE(k.GetString(u"plain") == u"abc");
  EXPECT_TRUE(k.GetString(u"set") == u"abc");
}

TEST_F(PlatformRegistry, TypedReadsFollowTheStoredType) {
  RegKey k(HKEY_CURRENT_USER, key, os::KEY_READ | os::KEY_WRITE);
  ASSERT_EQ(k.SetDword(u"dword", 0x00410042), os::ERROR_SUCCESS);
  ASSERT_EQ(k.SetString(u"text", u"12", Terminator::kStored), os::ERROR_SUCCESS);
  EXPECT_EQ(k.GetDword(u"dword", 9), 0x00410042u);
  EXPECT_EQ(k.GetDword(u"text", 9), 9u);
  EXPECT_EQ(k.GetDword(u"missing", 9), 9u);
  // A DWORD read as text: its four bytes, up to the first null unit.
  EXPECT_TRUE(k.GetString(u"dword") == u"\u0042\u0041");
  Text untouched = u"keep";
  EXPECT_EQ(k.QueryString(u"missing", untouched), os::ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(untouched == u"keep");
}

TEST_F(PlatformRegistry, ReadStringValueGivesUpOnLongData) {
  Text fits(259, u'x');
  Text tooLong(260, u'y');
  ASSERT_TRUE(WriteStringValue(HKEY_CURRENT_USER, key, u"fits", fits, Terminator::kStored));
  ASSERT_TRUE(WriteStringValue(HKEY_CURRENT_USER, key, u"long", tooLong, Terminator::kStored));
  EXPECT_TRUE(ReadStringValue(HKEY_CURRENT_USER, key, u"fits") == fits);
  EXPECT_TRUE(ReadStringValue(HKEY_CURRENT_USER, key, u"long").empty());
  EXPECT_TRUE(ReadStringValue(HKEY_CURRENT_USER, key + u"\\missing", u"fits").empty());
}

TEST_F(PlatformRegistry, CursorWalksFromTheLastValueDown) {
  {
    RegValueCursor cursor(HKEY_CURRENT_USER, key + u"\\empty");
    EXPECT_FALSE(cursor.IsValid());
    EXPECT_EQ(cursor.Position(), -1);
    EXPECT_EQ(cursor.ValueCount(), 0);
  }
  EXPECT_TRUE(KeyExists(key + u"\\empty"));

  for (const char16_t* name : {u"first", u"second", u"third"}) {
    ASSERT_TRUE(WriteStringValue(HKEY_CURRENT_USER, key, name, Text(u"data of ") + name,
                                 Terminator::kStored));
  }
  RegValueCursor cursor(HKEY_CURRENT_USER, key);
  ASSERT_TRUE(cursor.IsValid());
  EXPECT_EQ(cursor.ValueCount(), 3);
  std::vector<Text> seen;
  for (int i = 0; i < cursor.ValueCount(); ++i) {
    seen.push_back(cursor.Name() + u"=" + cursor.DataText());
    cursor.Previous();
  }
  EXPECT_TRUE(seen == (std::vector<Text>{u"third=data of third", u"second=data of second",
                                         u"first=data of first"}));
  EXPECT_FALSE(cursor.IsValid());
  EXPECT_TRUE(cursor.Name().empty());
  EXPECT_EQ(cursor.DataSize(), 0u);
  EXPECT_FALSE(cursor.Previous());
}

TEST_F(PlatformRegistry, DeleteKeyTreeNeverCreates) {
  EXPECT_FALSE(DeleteKeyTree(HKEY_CURRENT_USER, key + u"\\nothere", u"child"));
  EXPECT_FALSE(KeyExists(key + u"\\nothere"));

  ASSERT_TRUE(WriteStringValue(HKEY_CURRENT_USER, key + u"\\parent\\child\\grandchild", u"v", u"x",
                               Terminator::kStored));
  EXPECT_TRUE(DeleteKeyTree(HKEY_CURRENT_USER, key + u"\\parent", u"child"));
  EXPECT_FALSE(KeyExists(key + u"\\parent\\child"));
  EXPECT_TRUE(KeyExists(key + u"\\parent"));
  EXPECT_FALSE(DeleteKeyTree(HKEY_CURRENT_USER, key + u"\\parent", u"child"));
}

TEST_F(PlatformRegistry, DeleteValueRemovesOneValue) {
  ASSERT_TRUE(WriteStringValue(HKEY_CURRENT_USER, key, u"a", u"1", Terminator::kOmitted));
  ASSERT_TRUE(WriteStringValue(HKEY_CURRENT_USER, key, u"b", u"2", Terminator::kOmitted));
  EXPECT_TRUE(DeleteValue(HKEY_CURRENT_USER, key, u"A"));
  EXPECT_FALSE(DeleteValue(HKEY_CURRENT_USER, key, u"a"));
  EXPECT_NE(ReadStored(key, u"a").status, os::ERROR_SUCCESS);
  EXPECT_EQ(ReadStored(key, u"b").status, os::ERROR_SUCCESS);
}

TEST_F(PlatformRegistry, UserStringPrefersTheCurrentUserAndFallsBackToTheDefault) {
  // Only the current user's root is scratch space here; the machine-wide
  // fallback is shown by the stand-in tests.
  EXPECT_TRUE(ReadUserStringValue(key, u"Version", u"6.0") == u"6.0");
  ASSERT_TRUE(WriteStringValue(HKEY_CURRENT_USER, key, u"Version", u"", Terminator::kOmitted));
  EXPECT_TRUE(ReadUserStringValue(key, u"Version", u"6.0") == u"6.0");
  ASSERT_TRUE(
      WriteStringValue(HKEY_CURRENT_USER, key, u"Version", u"7.0.5730.11", Terminator::kOmitted));
  EXPECT_TRUE(ReadUserStringValue(key, u"Version", u"6.0") == u"7.0.5730.11");
}

}  // namespace
}  // namespace vt
