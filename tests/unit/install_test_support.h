// Helpers for the tests of the install steps: what a value holds, read back
// through the seam, and the bytes a writer is expected to have stored.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "base/host_browser.h"
#include "os/registry.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "support/text.h"
#include "support/wine.h"

namespace vt::test {

// A value as the registry holds it: found or not, its type and raw bytes.
struct StoredValue {
  bool found = false;
  os::DWORD type = os::REG_NONE;
  std::vector<os::BYTE> bytes;

  bool operator==(const StoredValue&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const StoredValue& value) {
  if (!value.found) {
    return out << "(absent)";
  }
  out << "type " << value.type << ", " << value.bytes.size() << " bytes:";
  for (os::BYTE b : value.bytes) {
    out << ' ' << static_cast<int>(b);
  }
  return out;
}

inline StoredValue ReadBack(os::HKEY root, const Text& key, const Text& name) {
  StoredValue value;
  os::HKEY handle = nullptr;
  if (os::RegOpenKeyExW(root, key.c_str(), 0, os::KEY_READ, &handle) != os::ERROR_SUCCESS) {
    return value;
  }
  os::DWORD size = 0;
  if (os::RegQueryValueExW(handle, name.c_str(), nullptr, &value.type, nullptr, &size) ==
      os::ERROR_SUCCESS) {
    value.bytes.assign(size, 0xCD);
    value.found = os::RegQueryValueExW(handle, name.c_str(), nullptr, &value.type,
                                       value.bytes.data(), &size) == os::ERROR_SUCCESS;
    value.bytes.resize(size);
  }
  os::RegCloseKey(handle);
  if (!value.found) {
    value = StoredValue();
  }
  return value;
}

inline StoredValue Absent() { return StoredValue(); }

// REG_SZ holding text, with or without its terminating null.
inline StoredValue Sz(const Text& text, bool withNull) {
  StoredValue value{true, os::REG_SZ, {}};
  for (char16_t c : text) {
    value.bytes.push_back(static_cast<os::BYTE>(c & 0xFF));
    value.bytes.push_back(static_cast<os::BYTE>(c >> 8));
  }
  if (withNull) {
    value.bytes.insert(value.bytes.end(), {0, 0});
  }
  return value;
}

inline StoredValue Dword(os::DWORD number) {
  StoredValue value{true, os::REG_DWORD, std::vector<os::BYTE>(4)};
  std::memcpy(value.bytes.data(), &number, 4);
  return value;
}

using vt::test::Narrow;

// Whether a browser version written for a test reaches BrowserVersionText.
// Wine's SHRegGetUSValueW refuses the size query without a buffer, so there
// the version always reads as the default "6.0"; tests that choose a version
// are skipped under Wine for that reason only.
inline bool BrowserVersionIsSettable() {
  const Text key = u"Software\\Microsoft\\Internet Explorer";
  WriteStringValue(os::HKEY_CURRENT_USER, key, u"Version", u"7.1.2.3", Terminator::kOmitted);
  const bool readable = BrowserVersionText() == u"7.1.2.3";
  DeleteValue(os::HKEY_CURRENT_USER, key, u"Version");
  return readable || !RunningOnWine();
}

inline constexpr const char* kVersionNotSettable =
    "Wine's SHRegGetUSValueW cannot report a value's size without a buffer, so the "
    "browser version always reads as 6.0 here";

}  // namespace vt::test
