#include "os/standin/registry_buffers.h"

#include <cstring>
#include <optional>
#include <vector>

#include "os/standin/registry_names.h"

namespace standin {
namespace {

using os::BYTE;
using os::DWORD;
using os::LSTATUS;

bool IsText(DWORD type) {
  return type == os::REG_SZ || type == os::REG_EXPAND_SZ || type == os::REG_MULTI_SZ;
}

// The unit right behind a caller's data, read as Windows reads it: the caller
// never said the buffer reaches that far, so the address checker is told
// this one load is intended (direct loads, no memcpy, which it would check).
__attribute__((no_sanitize_address)) char16_t UnitBehind(const BYTE* where) {
  const volatile BYTE* bytes = where;
  return static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
}

// Windows adds the terminating null a caller left out of a string's size
// when the unit right after the data is one (the common mistake of passing
// the length without it). It reads that unit from the caller's buffer.
DWORD StoredSize(DWORD type, const BYTE* data, DWORD size) {
  if (!IsText(type) || data == nullptr || size < sizeof(char16_t)) {
    return size;
  }
  std::size_t units = size / sizeof(char16_t);
  char16_t last = 0;
  std::memcpy(&last, data + (units - 1) * sizeof(char16_t), sizeof last);
  if (last == 0) {
    return size;  // ends in its null: the unit behind is not looked at
  }
  return UnitBehind(data + units * sizeof(char16_t)) == 0
             ? size + static_cast<DWORD>(sizeof(char16_t))
             : size;
}

}  // namespace

LSTATUS SetValue(Session& session, const Target& target, os::LPCWSTR name, DWORD type,
                 const BYTE* data, DWORD size) {
  if ((target.access & os::KEY_SET_VALUE) == 0 || session.ReadOnly(target.hive)) {
    return os::ERROR_ACCESS_DENIED;
  }
  if (data == nullptr && size > 0) {
    return os::ERROR_NOACCESS;  // an unreadable buffer
  }
  const DWORD stored = StoredSize(type, data, size);
  if (stored == size) {
    session.Store().StoreValue(target.key, ValueName(name), type, data, size);
  } else {
    // The null Windows adds is the one it found behind the data; store it
    // from our own copy rather than read the caller's buffer any further.
    std::vector<BYTE> copy(data, data + size);
    copy.resize(stored, 0);
    session.Store().StoreValue(target.key, ValueName(name), type, copy.data(), stored);
  }
  return os::ERROR_SUCCESS;
}

LSTATUS QueryValue(Session& session, const Target& target, os::LPCWSTR name, DWORD* type,
                   BYTE* data, DWORD* size) {
  if (data != nullptr && size == nullptr) {
    return os::ERROR_INVALID_PARAMETER;
  }
  const DWORD capacity = data != nullptr ? *size : 0;
  if (data == nullptr && size != nullptr) {
    *size = 0;
  }
  std::optional<RegistryValue> value = session.Store().FindValue(target.key, ValueName(name));
  if (!value) {
    return os::ERROR_FILE_NOT_FOUND;
  }
  if (type != nullptr) {
    *type = value->type;
  }
  const std::size_t bytes = value->data.size();
  if (size != nullptr) {
    *size = static_cast<DWORD>(bytes);
  }
  if (data == nullptr) {
    return os::ERROR_SUCCESS;
  }
  if (capacity < bytes) {
    return os::ERROR_MORE_DATA;
  }
  if (bytes > 0) {
    std::memcpy(data, value->data.data(), bytes);
  }
  if (IsText(value->type) && bytes >= sizeof(char16_t) && bytes + sizeof(char16_t) <= capacity) {
    char16_t last = 0;
    std::memcpy(&last, value->data.data() + bytes - sizeof(char16_t), sizeof last);
    if (last != 0) {
      std::memset(data + bytes, 0, sizeof(char16_t));
    }
  }
  return os::ERROR_SUCCESS;
}

LSTATUS CopyEnumeratedValue(const RegistryValue& value, os::LPWSTR valueName, DWORD* valueNameChars,
                            DWORD* type, BYTE* data, DWORD* size) {
  const DWORD bytes = static_cast<DWORD>(value.data.size());
  if (type != nullptr) {
    *type = value.type;
  }
  DWORD capacity = size != nullptr ? *size : 0;
  if (size != nullptr) {
    *size = bytes;
  }
  if (*valueNameChars <= value.name.size()) {
    return os::ERROR_MORE_DATA;
  }
  std::memcpy(valueName, value.name.c_str(), (value.name.size() + 1) * sizeof(char16_t));
  *valueNameChars = static_cast<DWORD>(value.name.size());
  if (data != nullptr) {
    if (capacity < bytes) {
      return os::ERROR_MORE_DATA;
    }
    if (bytes > 0) {
      std::memcpy(data, value.data.data(), bytes);
    }
  }
  return os::ERROR_SUCCESS;
}

}  // namespace standin
