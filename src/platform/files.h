// Files, folders and paths shared by the installation steps.
#pragma once

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// The user's temporary folder with a trailing backslash, created when
// missing; empty when the platform gives none.
Text GetTempFolder();
// True for folders too.
bool FileExists(const Text& path);
// Sets or clears FILE_ATTRIBUTE_READONLY and leaves the other bits; true when
// the attributes read back as wanted.
bool SetReadOnly(const Text& path, bool readOnly);
Text GetShellFolderPath(int csidl);
// Joins with one backslash and resolves "." and "..".
Text CombinePath(const Text& folder, const Text& name);
// The bytes of a resource of the module, valid for the life of the process;
// null and size 0 when missing or empty.
const os::BYTE* LoadResourceBytes(os::HMODULE module, os::LPCWSTR name, os::LPCWSTR type,
                                  os::DWORD* size);
// The same for a resource already found (null for none).
const os::BYTE* FoundResourceBytes(os::HMODULE module, os::HRSRC found, os::DWORD* size);
// Creates or replaces the file and writes the whole buffer.
bool WriteBufferToNewFile(const Text& path, const void* bytes, os::DWORD size);

}  // namespace vt
