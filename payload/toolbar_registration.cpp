/*
 * Registers and unregisters the toolbar's COM class, and keeps a record of each registration call
 * for tests to inspect. RecordSetupValues and CountUnregistration first pick a root hive with
 * RecordRoot, then copy setup values and raise counters under the Registration key through Read
 * and Count. RegisterToolbar writes the class, its in-process server path from OwnPath and the
 * browser toolbar entry, always under the local machine hive. UnregisterToolbar deletes the class
 * key and that entry. Read and KeyExists open keys for query only and close every handle they
 * open.
 */
#include "toolbar_registration.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "os/process.h"
#include "os/registry.h"

namespace payload {

namespace {

using os::BYTE;
using os::DWORD;
using os::HKEY;

constexpr char16_t kSetupKey[] = u"Software\\Vantor\\Vantor Toolbar\\4.0\\Setup";
constexpr char16_t kRecordKey[] = u"Software\\Vantor\\Vantor Toolbar\\4.0\\Registration";
constexpr const char16_t* kSetupValues[] = {
    u"IsInstalling",    u"TargetBrand",           u"TargetHome",
    u"EnableSitegrade", u"InstallerSystemSearch", u"EnableUsageStats"};

// The toolbar's COM class: a GUID of our own.
constexpr char16_t kClassId[] = u"{5E0B3C7A-2D4F-4A91-B8C6-71F3D9A20E54}";
constexpr char16_t kClassName[] = u"Vantor Toolbar";
// Written below HKEY_LOCAL_MACHINE\Software\Classes, where HKEY_CLASSES_ROOT
// keeps machine-wide classes.
constexpr char16_t kClassKey[] =
    u"Software\\Classes\\CLSID\\{5E0B3C7A-2D4F-4A91-B8C6-71F3D9A20E54}";
constexpr char16_t kServerKey[] =
    u"Software\\Classes\\CLSID\\{5E0B3C7A-2D4F-4A91-B8C6-71F3D9A20E54}\\InprocServer32";
constexpr char16_t kBrowserToolbarKey[] = u"Software\\Microsoft\\Internet Explorer\\Toolbar";

struct Value {
  bool found = false;
  DWORD type = os::REG_NONE;
  std::vector<BYTE> bytes;
};

// Queries the size first, then the data into a buffer of that size; the second resize keeps only
// as many bytes as the second query reported. found is true only when the key opens and both
// queries succeed.
Value Read(HKEY root, const char16_t* key, const char16_t* name) {
  Value value;
  HKEY handle = nullptr;
  if (os::RegOpenKeyExW(root, key, 0, os::KEY_QUERY_VALUE, &handle) != os::ERROR_SUCCESS) {
    return value;
  }
  DWORD size = 0;
  if (os::RegQueryValueExW(handle, name, nullptr, &value.type, nullptr, &size) ==
      os::ERROR_SUCCESS) {
    value.bytes.resize(size);
    value.found = os::RegQueryValueExW(handle, name, nullptr, &value.type, value.bytes.data(),
                                       &size) == os::ERROR_SUCCESS;
    value.bytes.resize(size);
  }
  os::RegCloseKey(handle);
  return value;
}

bool KeyExists(HKEY root, const char16_t* key) {
  HKEY handle = nullptr;
  if (os::RegOpenKeyExW(root, key, 0, os::KEY_QUERY_VALUE, &handle) != os::ERROR_SUCCESS) {
    return false;
  }
  os::RegCloseKey(handle);
  return true;
}

// The root the installer is working under: where it wrote "IsInstalling"
// (the user's first, as the installer's own lookups go), else where an
// earlier registration left its record, else the user's.
HKEY RecordRoot() {
  // Both loops check the user's hive before the machine's, so when both hold a match the user's
  // wins.
  for (HKEY root : {os::HKEY_CURRENT_USER, os::HKEY_LOCAL_MACHINE}) {
    if (Read(root, kSetupKey, u"IsInstalling").found) return root;
  }
  for (HKEY root : {os::HKEY_CURRENT_USER, os::HKEY_LOCAL_MACHINE}) {
    if (KeyExists(root, kRecordKey)) return root;
  }
  return os::HKEY_CURRENT_USER;
}

void Count(HKEY root, const char16_t* name) {
  Value old = Read(root, kRecordKey, name);
  DWORD count = 0;
  // A missing value, or one of another type or length, restarts the count at 0, so it becomes 1.
  // Stored bytes 02 00 00 00 read as 2 and are written back as 3.
  if (old.found && old.type == os::REG_DWORD && old.bytes.size() == sizeof count) {
    count = static_cast<DWORD>(old.bytes[0] | old.bytes[1] << 8 | old.bytes[2] << 16 |
                               static_cast<DWORD>(old.bytes[3]) << 24);
  }
  ++count;
  os::SHSetValueW(root, kRecordKey, name, os::REG_DWORD, &count, sizeof count);
}

// The size counts the terminating null: "Apartment" has 9 units, so (9 + 1) * 2 = 20 bytes.
bool SetString(HKEY key, const char16_t* name, const std::u16string& text) {
  // COM registration stores its strings with their terminating null.
  auto size = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
  return os::RegSetValueExW(key, name, 0, os::REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            size) == os::ERROR_SUCCESS;
}

bool WriteStrings(const char16_t* keyPath,
                  std::initializer_list<std::pair<const char16_t*, std::u16string>> values) {
  HKEY key = nullptr;
  if (os::RegCreateKeyExW(os::HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, os::REG_OPTION_NON_VOLATILE,
                          os::KEY_SET_VALUE, nullptr, &key, nullptr) != os::ERROR_SUCCESS) {
    return false;
  }
  bool ok = true;
  for (const auto& [name, text] : values) {
    // The write comes before && so that one failed value does not skip the later ones; ok only
    // records that some write failed.
    ok = SetString(key, name, text) && ok;
  }
  os::RegCloseKey(key);
  return ok;
}

// This library's own file, as the loader knows it.
std::u16string OwnPath() {
  char16_t path[os::MAX_PATH] = {};
  // The address passed is that of OwnPath, which lies in this library, so the name asked for is
  // this library's file.
  DWORD length =
      os::ModuleFileNameOfAddress(reinterpret_cast<const void*>(&OwnPath), path, os::MAX_PATH);
  // A length of MAX_PATH or more is taken as a cut path; the empty result makes RegisterToolbar
  // return false before it writes anything.
  return length == 0 || length >= os::MAX_PATH ? std::u16string() : std::u16string(path, length);
}

}  // namespace

void RecordSetupValues() {
  HKEY root = RecordRoot();
  HKEY record = nullptr;
  // If the record key cannot be created, the call returns without copying any value or counting
  // the call.
  if (os::RegCreateKeyExW(root, kRecordKey, 0, nullptr, os::REG_OPTION_NON_VOLATILE,
                          os::KEY_SET_VALUE, nullptr, &record, nullptr) != os::ERROR_SUCCESS) {
    return;
  }
  os::RegCloseKey(record);
  for (const char16_t* name : kSetupValues) {
    Value value = Read(root, kSetupKey, name);
    if (value.found) {
      os::SHSetValueW(root, kRecordKey, name, value.type, value.bytes.data(),
                      static_cast<DWORD>(value.bytes.size()));
    } else {
      // An absent setup value is deleted from the record, so a copy left by an earlier call cannot
      // pass for one seen this time.
      os::SHDeleteValueW(root, kRecordKey, name);
    }
  }
  Count(root, u"Registered");
}

void CountUnregistration() { Count(RecordRoot(), u"Unregistered"); }

bool RegisterToolbar() {
  std::u16string path = OwnPath();
  if (path.empty()) return false;
  bool ok = WriteStrings(kClassKey, {{u"", kClassName}});
  // As in WriteStrings, each group is written even after an earlier one failed.
  ok = WriteStrings(kServerKey, {{u"", path}, {u"ThreadingModel", u"Apartment"}}) && ok;
  ok = WriteStrings(kBrowserToolbarKey, {{kClassId, kClassName}}) && ok;
  return ok;
}

void UnregisterToolbar() {
  // Deleting the class key also removes its InprocServer32 subkey. Of the browser's toolbar key,
  // only this class's value is removed, and results are ignored.
  os::SHDeleteKeyW(os::HKEY_LOCAL_MACHINE, kClassKey);
  os::SHDeleteValueW(os::HKEY_LOCAL_MACHINE, kBrowserToolbarKey, kClassId);
}

}  // namespace payload
