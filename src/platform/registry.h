// Registry access: an owned key, a value cursor, and one-call operations.
//
// Every operation reports success as a boolean (the platform's status was
// ERROR_SUCCESS) and never throws. None of them knows the installer's keys:
// callers pass a predefined root, a subkey path and value names. An empty
// value name is the key's default value.
#pragma once

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// One owned key handle. Move-only; closes what it holds when destroyed.
class RegKey {
 public:
  RegKey() = default;
  // Creates when the mask asks for KEY_SET_VALUE, KEY_CREATE_SUB_KEY or
  // KEY_CREATE_LINK, opens otherwise; holds nothing for a null root.
  RegKey(os::HKEY root, const Text& subKey, os::REGSAM access);
  ~RegKey();
  RegKey(RegKey&& other) noexcept;
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  // Both close a held key first and leave the key closed on failure.
  bool Create(os::HKEY root, const Text& subKey, os::REGSAM access);
  bool Open(os::HKEY root, const Text& subKey, os::REGSAM access);
  void Close();
  bool IsOpen() const { return key_ != nullptr; }
  os::HKEY Handle() const { return key_; }

  bool SetValue(const Text& name, const void* data, os::DWORD size, os::DWORD type);
  bool SetDword(const Text& name, os::DWORD value);
  // Stores the terminating null: (length + 1) * 2 bytes.
  bool SetString(const Text& name, const Text& text);
  // Without a buffer only the size is reported.
  bool QueryValue(const Text& name, void* buffer, os::DWORD* size, os::DWORD* type);
  // Leaves text untouched when the size query fails; the type is not checked.
  bool QueryString(const Text& name, Text& text);
  Text GetString(const Text& name);
  os::DWORD GetDword(const Text& name, os::DWORD defaultValue);
  // Deletes the subkey with everything below it.
  bool DeleteSubKey(const Text& name);

 private:
  os::HKEY key_ = nullptr;
};

// A key opened (and created when missing) to walk its values from the last
// index down to 0.
class RegValueCursor {
 public:
  static constexpr os::DWORD kNameChars = 260;
  static constexpr os::DWORD kDataBytes = 520;

  RegValueCursor(os::HKEY root, const Text& subKey);
  ~RegValueCursor();
  RegValueCursor(const RegValueCursor&) = delete;
  RegValueCursor& operator=(const RegValueCursor&) = delete;

  bool IsValid() const { return key_ != nullptr && position_ >= 0; }
  bool Fetch();
  bool Previous();
  os::LONG ValueCount() const;
  void Close();

  os::LONG Position() const { return position_; }
  Text Name() const { return Text(name_); }
  // The current data read as text up to its first null.
  Text DataText() const;
  const os::BYTE* Data() const { return data_; }
  os::DWORD DataSize() const { return dataSize_; }
  os::DWORD Type() const { return type_; }

 private:
  os::HKEY key_ = nullptr;
  os::LONG position_ = -1;
  char16_t name_[kNameChars] = {};
  alignas(char16_t) os::BYTE data_[kDataBytes] = {};
  os::DWORD dataSize_ = 0;
  os::DWORD type_ = 0;
};

// One-call operations: no handle is kept between calls.

// REG_SZ without a terminating null (length * 2 bytes); creates the key.
bool WriteStringValue(os::HKEY root, const Text& subKey, const Text& name, const Text& text);
// Empty when the key or value is missing or the data exceed 260 units.
Text ReadStringValue(os::HKEY root, const Text& subKey, const Text& name);
bool DeleteValue(os::HKEY root, const Text& subKey, const Text& name);
// HKEY_CURRENT_USER first, then HKEY_LOCAL_MACHINE; the default when empty.
Text ReadUserStringValue(const Text& subKey, const Text& name, const Text& defaultText);
bool WriteValue(os::HKEY root, const Text& subKey, const Text& name, const void* data,
                os::DWORD size, os::DWORD type);
// REG_SZ with the terminating null.
bool WriteString(os::HKEY root, const Text& subKey, const Text& name, const Text& text);
// Opens root\parent (never creates) and deletes child with its whole tree.
bool DeleteKeyTree(os::HKEY root, const Text& parent, const Text& child);

}  // namespace vt
