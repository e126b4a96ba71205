// The dictionary registration step: the values it records, the files of
// earlier installs it files away or deletes, and the download entries. Runs
// against the stand-in and, cross-built, against Windows (where it works on
// the current user's toolbar keys, so only in a throw-away prefix).
#include "install/dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/registry_paths.h"
#include "install/toolbar_files.h"
#include "os/files.h"
#include "os/registry.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "support/scratch.h"
#include "support/text.h"

namespace vt {
namespace {

using vt::test::Narrow;

const os::HKEY kUser = os::HKEY_CURRENT_USER;
const Text kInfoKey = kOptionsKey + u"DictDataInfo";
const Text kDownloadsKey = kToolbarVersionKey + u"Downloads";
const Text kStatusKey = kDownloadsKey + u"\\Status";
const Text kRegpathKey = kDownloadsKey + u"\\Regpath";

bool KeyExists(const Text& key) {
  os::HKEY handle = nullptr;
  if (os::RegOpenKeyExW(kUser, key.c_str(), 0, os::KEY_READ, &handle) != os::ERROR_SUCCESS) {
    return false;
  }
  os::RegCloseKey(handle);
  return true;
}

// "name=text" for each value of a key, sorted; data read as text.
std::vector<std::string> Values(const Text& key, const Text& stripPrefix = Text()) {
  std::vector<std::string> values;
  os::HKEY handle = nullptr;
  if (os::RegOpenKeyExW(kUser, key.c_str(), 0, os::KEY_READ, &handle) != os::ERROR_SUCCESS) {
    return values;
  }
  for (os::DWORD index = 0;; ++index) {
    char16_t name[260] = {};
    char16_t data[260] = {};
    os::DWORD nameChars = 260;
    os::DWORD dataBytes = sizeof(data) - 2;
    if (os::RegEnumValueW(handle, index, name, &nameChars, nullptr, nullptr,
                          reinterpret_cast<os::BYTE*>(data), &dataBytes) != os::ERROR_SUCCESS) {
      break;
    }
    Text text = TextUpToNull(data, 260);
    if (!stripPrefix.empty() && text.rfind(stripPrefix, 0) == 0) {
      text.erase(0, stripPrefix.size());
    }
    values.push_back(Narrow(TextUpToNull(name, 260)) + "=" + Narrow(text));
  }
  os::RegCloseKey(handle);
  std::sort(values.begin(), values.end());
  return values;
}

// The .dat files of a row's two folders, "folder\\name" in lower case, sorted.
std::vector<std::string> DataFiles(const Text& base) {
  std::vector<std::string> files;
  for (const Text sub : {u"inst", u"othr"}) {
    os::WIN32_FIND_DATAW entry = {};
    os::HANDLE find = os::FindFirstFileW((base + sub + u"\\*.dat").c_str(), &entry);
    if (find == os::INVALID_HANDLE_VALUE) continue;
    do {
      files.push_back(Narrow(sub + u"\\" + ToLowerAscii(TextUpToNull(entry.cFileName, 260))));
    } while (os::FindNextFileW(find, &entry));
    os::FindClose(find);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The text of an options value; either stored form reads the same.
Text Option(const Text& name) { return ReadStringValue(kUser, kOptionsKey, name); }

// A value's type and bytes as stored; REG_NONE and no bytes when missing.
struct Raw {
  os::DWORD type = os::REG_NONE;
  std::vector<os::BYTE> bytes;
  bool operator==(const Raw&) const = default;
};

Raw ReadRaw(const Text& key, const Text& name) {
  RegKey k(kUser, key, os::KEY_READ);
  os::BYTE buffer[520] = {};
  os::DWORD size = sizeof buffer;
  Raw raw;
  if (k.QueryValue(name, buffer, &size, &raw.type) != os::ERROR_SUCCESS) return Raw();
  raw.bytes.assign(buffer, buffer + size);
  return raw;
}

// REG_SZ stored without its terminating null.
Raw PlainString(const Text& text) {
  Raw raw{os::REG_SZ, {}};
  for (char16_t c : text) {
    raw.bytes.insert(raw.bytes.end(), {os::BYTE(c & 0xFF), os::BYTE(c >> 8)});
  }
  return raw;
}

// REG_SZ stored with its terminating null.
Raw CountedString(const Text& text) {
  Raw raw = PlainString(text);
  raw.bytes.insert(raw.bytes.end(), {0, 0});
  return raw;
}

Raw Hover(os::BYTE flag) { return {os::REG_BINARY, {flag}}; }

class Dictionary : public ::testing::Test {
 protected:
  void SetUp() override { ForgetToolbar(); }
  void TearDown() override { ForgetToolbar(); }

  static void ForgetToolbar() { DeleteKeyTree(kUser, u"Software\\Vantor", u"Vantor Toolbar"); }

  // What the toolbar does once it has fetched every pending download.
  static void FinishDownloads() { DeleteKeyTree(kUser, kToolbarVersionKey, u"Downloads"); }

  // The dictionary part of an install: the file is placed under the next
  // free number, then registered.
  Text InstallFor(const Text& locale) {
    Text path = VersionedPathFor(folder, u"vantordict.dat");
    EXPECT_TRUE(WriteBufferToNewFile(path, "dict", 4));
    RegisterDictionary(folder, path, true, locale);
    return path;
  }

  test::Scratch scratch;
  Text folder = scratch.Folder() + u"\\";
};

TEST_F(Dictionary, UrlNamesTheLocaleOnTheToolbarHost) {
  EXPECT_EQ(Narrow(DictionaryUrl(u"de")), "http://toolbar.vantor.example/intl/de/vantordict.dat");
  EXPECT_EQ(Narrow(DictionaryUrl(u"pt-BR")),
            "http://toolbar.vantor.example/intl/pt-BR/vantordict.dat");
}

TEST_F(Dictionary, RegisterDownloadRecordsOneValuePerAddress) {
  const Text downloads = scratch.UserKey() + u"\\Downloads";
  const Text first = u"http://a.example/x/y.dat";
  RegisterDownload(kUser, downloads, u"DictDataPath", first);
  RegisterDownload(kUser, downloads, u"DictDataPath", first);
  RegisterDownload(kUser, downloads, u"Other", u"http://b.example/z.dat");

  EXPECT_EQ(ReadRaw(downloads + u"\\Status", first), CountedString(u"NOT_STARTED"));
  EXPECT_EQ(ReadRaw(downloads + u"\\Regpath", first), CountedString(u"DictDataPath"));
  EXPECT_EQ(Values(downloads + u"\\Status"),
            (std::vector<std::string>{"http://a.example/x/y.dat=NOT_STARTED",
                                      "http://b.example/z.dat=NOT_STARTED"}));
  EXPECT_EQ(Values(downloads + u"\\Regpath"),
            (std::vector<std::string>{"http://a.example/x/y.dat=DictDataPath",
                                      "http://b.example/z.dat=Other"}));
}

TEST_F(Dictionary, WithoutADictionaryOnlyHoverDictionaryIsCleared) {
  struct Case {
    const char16_t* path;
    bool present;
    const char16_t* locale;
  };
  const Case cases[] = {
      {u"", false, u"en"},
      {u"", false, u"de"},
      {u"vantordict1.dat", false, u"de"},
      {u"", true, u"fr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.locale) + " " + Narrow(c.path));
    ForgetToolbar();
    WriteStringValue(kUser, kOptionsKey, u"DictDataPath", u"C:\\old\\vantordict1.dat",
                     Terminator::kOmitted);
    WriteStringValue(kUser, kOptionsKey, u"DictionaryToLang", u"it", Terminator::kOmitted);
    const os::BYTE on = 1;
    WriteValue(kUser, kOptionsKey, u"HoverDictionary", &on, 1, os::REG_BINARY);
    const Text path = *c.path ? folder + c.path : Text();

    RegisterDictionary(folder, path, c.present, c.locale);

    EXPECT_EQ(ReadRaw(kOptionsKey, u"HoverDictionary"), Hover(0));
    EXPECT_EQ(Narrow(Option(u"DictDataPath")), Narrow(u"C:\\old\\vantordict1.dat"));
    EXPECT_EQ(Narrow(Option(u"DictionaryToLang")), Narrow(u"it"));
    EXPECT_FALSE(KeyExists(kDownloadsKey));
    EXPECT_FALSE(KeyExists(kInfoKey));
  }
}

// de, de again, fr, de: the dictionary of each language is kept while
// another one is in use, and given up when its language comes back.
TEST_F(Dictionary, InstallsAcrossLanguagesKeepAndRetireTheirFiles) {
  const std::vector<std::string> deDownload = {
      "http://toolbar.vantor.example/intl/de/vantordict.dat=NOT_STARTED"};

  const Text first = InstallFor(u"de");
  EXPECT_EQ(Narrow(first), Narrow(folder + u"vantordict1.dat"));
  EXPECT_EQ(ReadRaw(kOptionsKey, u"DictDataPath"), PlainString(first));
  EXPECT_EQ(ReadRaw(kOptionsKey, u"DictionaryToLang"), PlainString(u"de"));
  EXPECT_EQ(ReadRaw(kOptionsKey, u"HoverDictionary"), Hover(1));
  EXPECT_EQ(Values(kStatusKey), deDownload);
  EXPECT_EQ(Values(kRegpathKey),
            (std::vector<std::string>{
                "http://toolbar.vantor.example/intl/de/vantordict.dat=DictDataPath"}));
  EXPECT_TRUE(KeyExists(kInfoKey));
  EXPECT_TRUE(Values(kInfoKey).empty());

  // Same language, nothing filed: nothing is deleted, the next number is used
  // and the download is recorded again under the same name.
  const Text second = InstallFor(u"de");
  EXPECT_EQ(Narrow(second), Narrow(folder + u"vantordict2.dat"));
  EXPECT_TRUE(FileExists(first));
  EXPECT_EQ(Narrow(Option(u"DictDataPath")), Narrow(second));
  EXPECT_EQ(Values(kStatusKey), deDownload);
  EXPECT_TRUE(Values(kInfoKey).empty());

  // Another language once the download is done: the de dictionary is filed
  // and stays.
  FinishDownloads();
  const Text third = InstallFor(u"fr");
  EXPECT_EQ(Narrow(third), Narrow(folder + u"vantordict3.dat"));
  EXPECT_EQ(Values(kInfoKey, folder), (std::vector<std::string>{"en2de=vantordict2.dat"}));
  EXPECT_EQ(ReadRaw(kInfoKey, u"en2de"), CountedString(second));
  EXPECT_TRUE(FileExists(second));
  EXPECT_EQ(Narrow(Option(u"DictionaryToLang")), Narrow(u"fr"));
  EXPECT_EQ(Values(kStatusKey),
            (std::vector<std::string>{
                "http://toolbar.vantor.example/intl/fr/vantordict.dat=NOT_STARTED"}));

  // Back to de: fr is filed, the filed de dictionary and its record go. The
  // new file's number was chosen before that, so it is 4.
  FinishDownloads();
  const Text fourth = InstallFor(u"de");
  EXPECT_EQ(Narrow(fourth), Narrow(folder + u"vantordict4.dat"));
  EXPECT_EQ(Values(kInfoKey, folder), (std::vector<std::string>{"en2fr=vantordict3.dat"}));
  EXPECT_FALSE(FileExists(second));
  EXPECT_TRUE(FileExists(first));
  EXPECT_TRUE(FileExists(third));
  EXPECT_EQ(Narrow(Option(u"DictDataPath")), Narrow(fourth));
  EXPECT_EQ(Values(kStatusKey), deDownload);
}

// One install for locale with the registry and the install folder laid out
// as a row says. Paths in a row are relative to the row's folder, which holds
// the install folder "inst" and another folder "othr".
TEST_F(Dictionary, RetirementDeletesOnlyWhatItShould) {
  struct Case {
    const char* what;
    const char16_t* previousLocale;
    Text currentPath;
    std::vector<std::pair<Text, Text>> filed;
    bool downloadPending;
    const char16_t* locale;
    Text newPath;
    std::vector<Text> files;
    std::vector<std::string> filesAfter;
    std::vector<std::string> filedAfter;
  };
  const Text d1 = u"inst\\vantordict1.dat";
  const Text d2 = u"inst\\vantordict2.dat";
  const Text d3 = u"inst\\vantordict3.dat";
  // clang-format off
  const Case cases[] = {
      {"same language: the current file goes once something is filed",
       u"de", d1, {{u"en2fr", d2}}, false, u"de", d3, {d1, d2},
       {"inst\\vantordict2.dat", "inst\\vantordict3.dat"}, {"en2fr=inst\\vantordict2.dat"}},
      {"same language, nothing filed: nothing goes",
       u"de", d1, {}, false, u"de", d2, {d1},
       {"inst\\vantordict1.dat", "inst\\vantordict2.dat"}, {}},
      {"the language compares without case, the record name with it",
       u"DE", d1, {{u"en2DE", d2}}, false, u"de", d3, {d1, d2},
       {"inst\\vantordict2.dat", "inst\\vantordict3.dat"}, {"en2DE=inst\\vantordict2.dat"}},
      {"a pending download means the current file goes, unfiled",
       u"de", d1, {{u"en2it", d2}}, true, u"fr", d3, {d1, d2},
       {"inst\\vantordict2.dat", "inst\\vantordict3.dat"}, {"en2it=inst\\vantordict2.dat"}},
      {"a new language files the current file",
       u"de", d1, {}, false, u"fr", d2, {d1},
       {"inst\\vantordict1.dat", "inst\\vantordict2.dat"}, {"en2de=inst\\vantordict1.dat"}},
      {"a record already filed for the old language is kept",
       u"de", d1, {{u"en2de", u"inst\\vantordict5.dat"}}, false, u"fr", d2, {d1},
       {"inst\\vantordict1.dat", "inst\\vantordict2.dat"}, {"en2de=inst\\vantordict5.dat"}},
      {"a filed path in the install folder, written in another case, goes",
       u"fr", d2, {{u"en2de", u"INST\\VANTORDICT5.DAT"}}, false, u"de", d1,
       {d2, u"inst\\vantordict5.dat"},
       {"inst\\vantordict1.dat", "inst\\vantordict2.dat"}, {"en2fr=inst\\vantordict2.dat"}},
      // The number of a filed file that was removed is free again: the new
      // dictionary takes it and must not be deleted as the old one.
      {"a filed path equal to the new one is kept",
       u"fr", d2, {{u"en2de", d1}}, false, u"de", d1, {d2},
       {"inst\\vantordict1.dat", "inst\\vantordict2.dat"}, {"en2fr=inst\\vantordict2.dat"}},
      {"a filed path equal to the new one in another case is kept",
       u"fr", d2, {{u"en2de", u"INST\\VANTORDICT1.DAT"}}, false, u"de", d1, {d2},
       {"inst\\vantordict1.dat", "inst\\vantordict2.dat"}, {"en2fr=inst\\vantordict2.dat"}},
      {"a current path equal to the new one is kept",
       u"de", d1, {{u"en2fr", d2}}, false, u"de", d1, {d2},
       {"inst\\vantordict1.dat", "inst\\vantordict2.dat"}, {"en2fr=inst\\vantordict2.dat"}},
      // Cut to the install folder's length, this path would name the
      // install folder's own vantordict7.dat.
      {"a filed path outside the install folder is kept",
       u"fr", d2, {{u"en2de", u"othr\\vantordict7.dat"}}, false, u"de", d1,
       {d2, u"inst\\vantordict7.dat", u"othr\\vantordict7.dat"},
       {"inst\\vantordict1.dat", "inst\\vantordict2.dat", "inst\\vantordict7.dat",
        "othr\\vantordict7.dat"},
       {"en2fr=inst\\vantordict2.dat"}},
      // Searching the subfolder would find its file and delete the install
      // folder's file of that name.
      {"a filed path in a subfolder is kept",
       u"fr", d2, {{u"en2de", u"inst\\sub\\vantordict7.dat"}}, false, u"de", d1,
       {d2, u"inst\\vantordict7.dat", u"inst\\sub\\vantordict7.dat"},
       {"inst\\vantordict1.dat", "inst\\vantordict2.dat", "inst\\vantordict7.dat"},
       {"en2fr=inst\\vantordict2.dat"}},
      {"a filed pattern deletes nothing",
       u"fr", d2, {{u"en2de", u"inst\\*.dat"}}, false, u"de", d1, {d2},
       {"inst\\vantordict1.dat", "inst\\vantordict2.dat"}, {"en2fr=inst\\vantordict2.dat"}},
  };
  // clang-format on
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetToolbar();
    const Text base =
        scratch.Folder() + u"\\case" + Text(1, static_cast<char16_t>(u'a' + number++)) + u"\\";
    const Text install = base + u"inst\\";
    for (const Text& sub : {base, install, install + u"sub\\", base + u"othr\\"}) {
      ASSERT_TRUE(os::CreateDirectoryW(sub.c_str(), nullptr));
    }
    for (const Text& file : c.files) ASSERT_TRUE(WriteBufferToNewFile(base + file, "old", 3));
    ASSERT_TRUE(WriteBufferToNewFile(base + c.newPath, "new", 3));
    WriteStringValue(kUser, kOptionsKey, u"DictionaryToLang", c.previousLocale,
                     Terminator::kOmitted);
    WriteStringValue(kUser, kOptionsKey, u"DictDataPath", base + c.currentPath,
                     Terminator::kOmitted);
    for (const auto& [name, path] : c.filed)
      WriteStringValue(kUser, kInfoKey, name, base + path, Terminator::kStored);
    if (c.downloadPending)
      WriteStringValue(kUser, kStatusKey, u"http://x.example/a", u"NOT_STARTED",
                       Terminator::kStored);

    RegisterDictionary(install, base + c.newPath, true, c.locale);

    EXPECT_EQ(DataFiles(base), c.filesAfter);
    EXPECT_EQ(Values(kInfoKey, base), c.filedAfter);
    EXPECT_EQ(Narrow(Option(u"DictDataPath")), Narrow(base + c.newPath));
    EXPECT_EQ(Narrow(Option(u"DictionaryToLang")), Narrow(c.locale));
    EXPECT_EQ(Values(kStatusKey),
              (std::vector<std::string>{Narrow(DictionaryUrl(c.locale)) + "=NOT_STARTED"}));
  }
}

}  // namespace
}  // namespace vt
