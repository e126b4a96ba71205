#include "platform/registry.h"

#include <algorithm>
#include <utility>

#include "os/registry.h"

namespace vt {

namespace {

bool WantsWrite(os::REGSAM access) {
  return (access & (os::KEY_SET_VALUE | os::KEY_CREATE_SUB_KEY | os::KEY_CREATE_LINK)) != 0;
}

os::DWORD StringBytes(const Text& text, bool withNull) {
  return static_cast<os::DWORD>((text.size() + (withNull ? 1 : 0)) * sizeof(char16_t));
}

}  // namespace

RegKey::RegKey(os::HKEY root, const Text& subKey, os::REGSAM access) {
  if (root == nullptr) {
    return;
  }
  if (WantsWrite(access)) {
    Create(root, subKey, access);
  } else {
    Open(root, subKey, access);
  }
}

RegKey::~RegKey() { Close(); }

RegKey::RegKey(RegKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  if (this != &other) {
    Close();
    key_ = std::exchange(other.key_, nullptr);
  }
  return *this;
}

bool RegKey::Create(os::HKEY root, const Text& subKey, os::REGSAM access) {
  Close();
  os::DWORD disposition = 0;
  os::HKEY key = nullptr;
  if (os::RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, os::REG_OPTION_NON_VOLATILE, access,
                          nullptr, &key, &disposition) != os::ERROR_SUCCESS) {
    return false;
  }
  key_ = key;
  return true;
}

bool RegKey::Open(os::HKEY root, const Text& subKey, os::REGSAM access) {
  Close();
  os::HKEY key = nullptr;
  if (os::RegOpenKeyExW(root, subKey.c_str(), 0, access, &key) != os::ERROR_SUCCESS) {
    return false;
  }
  key_ = key;
  return true;
}

void RegKey::Close() {
  if (key_ != nullptr) {
    os::RegCloseKey(key_);
    key_ = nullptr;
  }
}

bool RegKey::SetValue(const Text& name, const void* data, os::DWORD size, os::DWORD type) {
  if (!IsOpen()) {
    return false;
  }
  return os::RegSetValueExW(key_, name.c_str(), 0, type, static_cast<const os::BYTE*>(data),
                            size) == os::ERROR_SUCCESS;
}

bool RegKey::SetDword(const Text& name, os::DWORD value) {
  return SetValue(name, &value, sizeof value, os::REG_DWORD);
}

bool RegKey::SetString(const Text& name, const Text& text) {
  return SetValue(name, text.c_str(), StringBytes(text, true), os::REG_SZ);
}

bool RegKey::QueryValue(const Text& name, void* buffer, os::DWORD* size, os::DWORD* type) {
  if (!IsOpen()) {
    return false;
  }
  return os::RegQueryValueExW(key_, name.c_str(), nullptr, type, static_cast<os::BYTE*>(buffer),
                              size) == os::ERROR_SUCCESS;
}

bool RegKey::QueryString(const Text& name, Text& text) {
  os::DWORD size = 0;
  if (!QueryValue(name, nullptr, &size, nullptr)) {
    return false;
  }
  // Room for the data rounded up to whole units, plus a null of our own so
  // that data stored without one still ends.
  Text buffer((size + 1) / 2 + 1, u'\0');
  os::DWORD bytes = size;
  bool ok = QueryValue(name, buffer.data(), &bytes, nullptr);
  text = TextUpToNull(buffer.data(), buffer.size());
  return ok;
}

Text RegKey::GetString(const Text& name) {
  Text text;
  QueryString(name, text);
  return text;
}

os::DWORD RegKey::GetDword(const Text& name, os::DWORD defaultValue) {
  os::DWORD value = 0;
  os::DWORD size = sizeof value;
  os::DWORD type = os::REG_NONE;
  if (QueryValue(name, &value, &size, &type) && type == os::REG_DWORD) {
    return value;
  }
  return defaultValue;
}

bool RegKey::DeleteSubKey(const Text& name) {
  if (!IsOpen()) {
    return false;
  }
  return os::SHDeleteKeyW(key_, name.c_str()) == os::ERROR_SUCCESS;
}

RegValueCursor::RegValueCursor(os::HKEY root, const Text& subKey) {
  os::DWORD disposition = 0;
  os::HKEY key = nullptr;
  if (os::RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, os::REG_OPTION_NON_VOLATILE,
                          os::KEY_READ, nullptr, &key, &disposition) == os::ERROR_SUCCESS) {
    key_ = key;
    os::DWORD count = 0;
    if (os::RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                             nullptr, nullptr, nullptr, nullptr) != os::ERROR_SUCCESS) {
      Close();
    } else {
      position_ = static_cast<os::LONG>(count) - 1;
    }
  }
  Fetch();
}

RegValueCursor::~RegValueCursor() { Close(); }

bool RegValueCursor::Fetch() {
  if (IsValid()) {
    dataSize_ = kDataBytes;
    os::DWORD nameChars = kNameChars;
    if (os::RegEnumValueW(key_, static_cast<os::DWORD>(position_), name_, &nameChars, nullptr,
                          &type_, data_, &dataSize_) == os::ERROR_SUCCESS) {
      return true;
    }
  }
  name_[0] = 0;
  data_[0] = 0;
  data_[1] = 0;
  dataSize_ = 0;
  return false;
}

bool RegValueCursor::Previous() {
  if (position_ >= 0) {
    --position_;
  }
  return Fetch();
}

os::LONG RegValueCursor::ValueCount() const {
  os::DWORD count = 0;
  if (key_ == nullptr ||
      os::RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                           nullptr, nullptr, nullptr, nullptr) != os::ERROR_SUCCESS) {
    return 0;
  }
  return static_cast<os::LONG>(count);
}

void RegValueCursor::Close() {
  if (key_ != nullptr) {
    os::RegCloseKey(key_);
    key_ = nullptr;
  }
}

Text RegValueCursor::DataText() const {
  return TextUpToNull(reinterpret_cast<const char16_t*>(data_),
                      std::min<os::DWORD>(dataSize_, kDataBytes) / sizeof(char16_t));
}

bool WriteStringValue(os::HKEY root, const Text& subKey, const Text& name, const Text& text) {
  // Windows stores a terminating null that the size leaves out when one
  // follows the data in the caller's buffer; a non-null unit behind the text
  // keeps the stored bytes to the characters alone.
  Text data = text + u'\xFFFF';
  return os::SHSetValueW(root, subKey.c_str(), name.c_str(), os::REG_SZ, data.c_str(),
                         StringBytes(text, false)) == os::ERROR_SUCCESS;
}

Text ReadStringValue(os::HKEY root, const Text& subKey, const Text& name) {
  char16_t buffer[os::MAX_PATH] = {};
  os::DWORD size = sizeof buffer;
  os::DWORD type = os::REG_NONE;
  if (os::SHGetValueW(root, subKey.c_str(), name.c_str(), &type, buffer, &size) !=
      os::ERROR_SUCCESS) {
    return Text();
  }
  return TextUpToNull(buffer, std::min<os::DWORD>(size, sizeof buffer) / sizeof(char16_t));
}

bool DeleteValue(os::HKEY root, const Text& subKey, const Text& name) {
  return os::SHDeleteValueW(root, subKey.c_str(), name.c_str()) == os::ERROR_SUCCESS;
}

Text ReadUserStringValue(const Text& subKey, const Text& name, const Text& defaultText) {
  os::DWORD type = os::REG_NONE;
  os::DWORD size = 0;
  // Some shell versions will not report a size without a buffer; a path-sized
  // buffer then stands in for the size they would have given.
  if (os::SHRegGetUSValueW(subKey.c_str(), name.c_str(), &type, nullptr, &size,
                           os::SHREGGET_HKCU_FIRST, nullptr, 0) != os::ERROR_SUCCESS) {
    size = os::MAX_PATH * sizeof(char16_t);
  }
  Text text;
  if (size > 0) {
    Text buffer((size + 1) / 2 + 1, u'\0');
    os::DWORD bytes = size;
    if (os::SHRegGetUSValueW(subKey.c_str(), name.c_str(), &type, buffer.data(), &bytes,
                             os::SHREGGET_HKCU_FIRST, nullptr, 0) == os::ERROR_SUCCESS) {
      text = TextUpToNull(buffer.data(), buffer.size());
    }
  }
  return text.empty() ? defaultText : text;
}

bool WriteValue(os::HKEY root, const Text& subKey, const Text& name, const void* data,
                os::DWORD size, os::DWORD type) {
  RegKey key(root, subKey, os::KEY_WRITE);
  bool ok = key.SetValue(name, data, size, type);
  key.Close();
  return ok;
}

bool WriteString(os::HKEY root, const Text& subKey, const Text& name, const Text& text) {
  return WriteValue(root, subKey, name, text.c_str(), StringBytes(text, true), os::REG_SZ);
}

bool DeleteKeyTree(os::HKEY root, const Text& parent, const Text& child) {
  RegKey key;
  if (!key.Open(root, parent, os::KEY_WRITE)) {
    return false;
  }
  bool ok = key.DeleteSubKey(child);
  key.Close();
  return ok;
}

}  // namespace vt
