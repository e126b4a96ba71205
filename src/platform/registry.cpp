#include "platform/registry.h"

#include <algorithm>
#include <utility>

#include "os/registry.h"

namespace vt {

namespace {

bool WantsWrite(os::REGSAM access) {
  return (access & (os::KEY_SET_VALUE | os::KEY_CREATE_SUB_KEY | os::KEY_CREATE_LINK)) != 0;
}

os::DWORD StringBytes(const Text& text, Terminator terminator) {
  const std::size_t units = text.size() + (terminator == Terminator::kStored ? 1 : 0);
  return static_cast<os::DWORD>(units * sizeof(char16_t));
}

// The text in a buffer the platform may read a unit past the stored bytes
// of: Windows stores a terminating null that the size leaves out when one
// follows the data in the caller's buffer, so a text written without its
// null is followed by a unit that is not one.
Text StringData(const Text& text, Terminator terminator) {
  Text data = text;
  if (terminator == Terminator::kOmitted) {
    data.push_back(u'\xFFFF');
  }
  return data;
}

}  // namespace

RegKey::RegKey(os::HKEY root, const Text& subKey, os::REGSAM access) {
  if (root == nullptr) {
    return;
  }
  // Callers that must know why a key is missing use Create or Open.
  const os::LSTATUS status =
      WantsWrite(access) ? Create(root, subKey, access) : Open(root, subKey, access);
  static_cast<void>(status);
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

os::LSTATUS RegKey::Create(os::HKEY root, const Text& subKey, os::REGSAM access) {
  Close();
  os::DWORD disposition = 0;
  os::HKEY key = nullptr;
  const os::LSTATUS status =
      os::RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, os::REG_OPTION_NON_VOLATILE, access,
                          nullptr, &key, &disposition);
  if (status == os::ERROR_SUCCESS) {
    key_ = key;
  }
  return status;
}

os::LSTATUS RegKey::Open(os::HKEY root, const Text& subKey, os::REGSAM access) {
  Close();
  os::HKEY key = nullptr;
  const os::LSTATUS status = os::RegOpenKeyExW(root, subKey.c_str(), 0, access, &key);
  if (status == os::ERROR_SUCCESS) {
    key_ = key;
  }
  return status;
}

void RegKey::Close() {
  if (key_ != nullptr) {
    os::RegCloseKey(key_);
    key_ = nullptr;
  }
}

os::LSTATUS RegKey::SetValue(const Text& name, const void* data, os::DWORD size, os::DWORD type) {
  if (!IsOpen()) {
    return os::ERROR_INVALID_HANDLE;
  }
  return os::RegSetValueExW(key_, name.c_str(), 0, type, static_cast<const os::BYTE*>(data), size);
}

os::LSTATUS RegKey::SetDword(const Text& name, os::DWORD value) {
  return SetValue(name, &value, sizeof value, os::REG_DWORD);
}

os::LSTATUS RegKey::SetString(const Text& name, const Text& text, Terminator terminator) {
  const Text data = StringData(text, terminator);
  return SetValue(name, data.c_str(), StringBytes(text, terminator), os::REG_SZ);
}

os::LSTATUS RegKey::QueryValue(const Text& name, void* buffer, os::DWORD* size, os::DWORD* type) {
  if (!IsOpen()) {
    return os::ERROR_INVALID_HANDLE;
  }
  return os::RegQueryValueExW(key_, name.c_str(), nullptr, type, static_cast<os::BYTE*>(buffer),
                              size);
}

os::LSTATUS RegKey::QueryString(const Text& name, Text& text) {
  os::DWORD size = 0;
  if (const os::LSTATUS status = QueryValue(name, nullptr, &size, nullptr);
      status != os::ERROR_SUCCESS) {
    return status;
  }
  // Room for the data rounded up to whole units, plus a null of our own so
  // that data stored without one still ends.
  Text buffer((size + 1) / 2 + 1, u'\0');
  os::DWORD bytes = size;
  const os::LSTATUS status = QueryValue(name, buffer.data(), &bytes, nullptr);
  text = TextUpToNull(buffer.data(), buffer.size());
  return status;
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
  if (QueryValue(name, &value, &size, &type) == os::ERROR_SUCCESS && type == os::REG_DWORD) {
    return value;
  }
  return defaultValue;
}

os::LSTATUS RegKey::DeleteSubKey(const Text& name) {
  if (!IsOpen()) {
    return os::ERROR_INVALID_HANDLE;
  }
  return os::SHDeleteKeyW(key_, name.c_str());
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

bool WriteStringValue(os::HKEY root, const Text& subKey, const Text& name, const Text& text,
                      Terminator terminator) {
  const Text data = StringData(text, terminator);
  return os::SHSetValueW(root, subKey.c_str(), name.c_str(), os::REG_SZ, data.c_str(),
                         StringBytes(text, terminator)) == os::ERROR_SUCCESS;
}

bool WriteDwordValue(os::HKEY root, const Text& subKey, const Text& name, os::DWORD value) {
  return os::SHSetValueW(root, subKey.c_str(), name.c_str(), os::REG_DWORD, &value, sizeof value) ==
         os::ERROR_SUCCESS;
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
  return key.SetValue(name, data, size, type) == os::ERROR_SUCCESS;
}

bool DeleteKeyTree(os::HKEY root, const Text& parent, const Text& child) {
  RegKey key;
  return key.Open(root, parent, os::KEY_WRITE) == os::ERROR_SUCCESS &&
         key.DeleteSubKey(child) == os::ERROR_SUCCESS;
}

}  // namespace vt
