#include "install/dictionary.h"

#include "base/hosts.h"
#include "base/registry_paths.h"
#include "install/toolbar_files.h"
#include "platform/registry.h"

namespace vt {

namespace {

constexpr TextConstant kDictPathValue = u"DictDataPath";
constexpr TextConstant kDictLangValue = u"DictionaryToLang";
constexpr TextConstant kHoverValue = u"HoverDictionary";
constexpr TextConstant kRecordPrefix = u"en2";

Text InfoKey() { return kOptionsKey + u"DictDataInfo"; }
Text DownloadsKey() { return kToolbarVersionKey + u"Downloads"; }
Text StatusKey() { return DownloadsKey() + u"\\Status"; }

void SetHoverDictionary(RegKey& options, os::BYTE flag) {
  options.SetValue(kHoverValue, &flag, 1, os::REG_BINARY);
}

Text CurrentDictionaryPath() {
  RegKey options(os::HKEY_CURRENT_USER, kOptionsKey, os::KEY_READ | os::KEY_WRITE);
  return options.GetString(kDictPathValue);
}

// The name of a stored dictionary path when it is a file right inside the
// install folder; empty for anything else (another folder, a subfolder, a
// wildcard), which is then left alone.
Text NameInsideFolder(const Text& path, Text folder) {
  if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') {
    folder += u'\\';
  }
  if (folder.empty() || path.size() <= folder.size() ||
      !EqualsIgnoreCase(path.substr(0, folder.size()), folder)) {
    return Text();
  }
  Text name = path.substr(folder.size());
  if (name.front() == u'\\' || name.front() == u'/') {
    name.erase(0, 1);
  }
  if (name.empty() || name.find_first_of(u"\\/*?") != Text::npos) {
    return Text();
  }
  return name;
}

// When the language changes and no download is pending, the dictionary in
// use is kept and remembered under its language.
void FileCurrentDictionary(const Text& previous) {
  // Keys opened for writing are created when missing.
  RegKey info(os::HKEY_CURRENT_USER, InfoKey(), os::KEY_READ | os::KEY_WRITE);
  const Text name = kRecordPrefix + previous;
  RegKey options(os::HKEY_CURRENT_USER, kOptionsKey, os::KEY_READ | os::KEY_WRITE);
  const Text current = options.GetString(kDictPathValue);
  if (info.GetString(name).empty() && !current.empty()) {
    info.SetString(name, current, Terminator::kStored);
  }
}

}  // namespace

void RetirePreviousDictionary(const Text& installFolder, const Text& locale,
                              const Text& newDictionaryPath) {
  const Text previous = ReadStringValue(os::HKEY_CURRENT_USER, kOptionsKey, kDictLangValue);
  bool discardCurrent = false;
  if (EqualsIgnoreCase(locale, previous)) {
    discardCurrent = true;
  } else {
    RegValueCursor status(os::HKEY_CURRENT_USER, StatusKey());
    if (status.IsValid() && status.ValueCount() != 0) {
      discardCurrent = true;
    } else {
      FileCurrentDictionary(previous);
    }
  }

  const Text wanted = kRecordPrefix + locale;
  RegValueCursor records(os::HKEY_CURRENT_USER, InfoKey());
  if (!records.IsValid()) {
    return;
  }
  Text found;
  const os::LONG count = records.ValueCount();
  for (os::LONG i = 0; i < count; ++i) {
    if (records.Name() == wanted) {
      found = records.DataText();
      break;
    }
    records.Previous();
  }
  if (!found.empty()) {
    DeleteValue(os::HKEY_CURRENT_USER, InfoKey(), records.Name());
  } else if (discardCurrent) {
    found = CurrentDictionaryPath();
  }

  if (!found.empty() && !EqualsIgnoreCase(found, newDictionaryPath)) {
    const Text name = NameInsideFolder(found, installFolder);
    if (!name.empty()) {
      DeleteMatchingFiles(installFolder, name, Text(), true);
    }
  }
  DeleteKeyTree(os::HKEY_CURRENT_USER, kToolbarVersionKey, u"Downloads");
}

void RegisterDownload(os::HKEY root, const Text& downloadsKey, const Text& recordedValue,
                      const Text& address) {
  // Keys opened for writing are created when missing.
  const os::REGSAM access = os::KEY_READ | os::KEY_WRITE;
  { RegKey downloads(root, downloadsKey, access); }

  const Text statusKey = downloadsKey + u"\\Status";
  RegKey status(root, statusKey, access);
  WriteStringValue(root, statusKey, address, u"NOT_STARTED", Terminator::kStored);

  const Text regpathKey = downloadsKey + u"\\Regpath";
  RegKey regpath(root, regpathKey, access);
  WriteStringValue(root, regpathKey, address, recordedValue, Terminator::kStored);
}

Text DictionaryUrl(const Text& locale) {
  return Text(u"" VT_TOOLBAR_HOST) + u"/intl/" + locale + u"/vantordict.dat";
}

void RegisterDictionary(const Text& installFolder, const Text& dictionaryPath, bool present,
                        const Text& locale) {
  if (dictionaryPath.empty() || !present) {
    RegKey options(os::HKEY_CURRENT_USER, kOptionsKey, os::KEY_READ | os::KEY_WRITE);
    SetHoverDictionary(options, 0x00);
    return;
  }
  RetirePreviousDictionary(installFolder, locale, dictionaryPath);
  WriteStringValue(os::HKEY_CURRENT_USER, kOptionsKey, kDictPathValue, dictionaryPath,
                   Terminator::kOmitted);
  RegKey options(os::HKEY_CURRENT_USER, kOptionsKey, os::KEY_READ | os::KEY_WRITE);
  SetHoverDictionary(options, 0x01);
  RegisterDownload(os::HKEY_CURRENT_USER, DownloadsKey(), kDictPathValue, DictionaryUrl(locale));
  WriteStringValue(os::HKEY_CURRENT_USER, kOptionsKey, kDictLangValue, locale,
                   Terminator::kOmitted);
}

}  // namespace vt
