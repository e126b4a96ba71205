// Registry access: an owned key, a value cursor, and one-call operations.
//
// A key's operations report the platform's status; the one-call operations
// report success as a boolean (the status was ERROR_SUCCESS). None throws.
// None of them knows the installer's keys:
// callers pass a predefined root, a subkey path and value names. An empty
// value name is the key's default value.
#pragma once

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// Whether a REG_SZ write stores the text's terminating null. Both forms occur
// in the toolbar's keys, and the stored bytes differ: (length + 1) * 2 bytes
// with the null, length * 2 without.
enum class Terminator { kStored, kOmitted };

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
  [[nodiscard]] os::LSTATUS Create(os::HKEY root, const Text& subKey, os::REGSAM access);
  [[nodiscard]] os::LSTATUS Open(os::HKEY root, const Text& subKey, os::REGSAM access);
  // Closes early; the destructor closes what is still held.
  void Close();
  bool IsOpen() const { return key_ != nullptr; }
  os::HKEY Handle() const { return key_; }

  // The writes answer ERROR_INVALID_HANDLE when no key is held.
  os::LSTATUS SetValue(const Text& name, const void* data, os::DWORD size, os::DWORD type);
  os::LSTATUS SetDword(const Text& name, os::DWORD value);
  os::LSTATUS SetString(const Text& name, const Text& text, Terminator terminator);
  // Without a buffer only the size is reported.
  [[nodiscard]] os::LSTATUS QueryValue(const Text& name, void* buffer, os::DWORD* size,
                                       os::DWORD* type);
  // Leaves text untouched when the size query fails; the type is not checked.
  os::LSTATUS QueryString(const Text& name, Text& text);
  // The text, empty when it cannot be read.
  Text GetString(const Text& name);
  // The REG_DWORD value, or defaultValue when there is none of that type.
  os::DWORD GetDword(const Text& name, os::DWORD defaultValue);
  // Deletes the subkey with everything below it.
  os::LSTATUS DeleteSubKey(const Text& name);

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

// A REG_SZ value; creates the key.
bool WriteStringValue(os::HKEY root, const Text& subKey, const Text& name, const Text& text,
                      Terminator terminator);
// A REG_DWORD value; creates the key.
bool WriteDwordValue(os::HKEY root, const Text& subKey, const Text& name, os::DWORD value);
// Empty when the key or value is missing or the data exceed 260 units.
Text ReadStringValue(os::HKEY root, const Text& subKey, const Text& name);
bool DeleteValue(os::HKEY root, const Text& subKey, const Text& name);
// HKEY_CURRENT_USER first, then HKEY_LOCAL_MACHINE; the default when empty.
Text ReadUserStringValue(const Text& subKey, const Text& name, const Text& defaultText);
bool WriteValue(os::HKEY root, const Text& subKey, const Text& name, const void* data,
                os::DWORD size, os::DWORD type);
// Opens root\parent (never creates) and deletes child with its whole tree.
bool DeleteKeyTree(os::HKEY root, const Text& parent, const Text& child);

}  // namespace vt
