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
// The machine's program-files folder, without a trailing backslash unless
// the setting has one: "ProgramFilesDir" when it can be read, else the
// shell's folder, failing that "C:\Program Files"; always an absolute path.
Text ProgramFilesFolder();
// The program-files folder + "\" + subfolder + "\", creating the last level
// (one level only; a missing parent surfaces later as a failed write). A
// program-files folder that ends with a backslash gets no second one: the
// path is stored in the registry and compared later.
Text GetInstallFolder(const Text& subfolder);
// True when an open file is a file of one name: not a link opened as itself
// (a reparse point, see FILE_FLAG_OPEN_REPARSE_POINT) and not a file with a
// second name (a hard link) through which it is some other file as well.
// False when the system cannot say.
bool IsSingleNamedFile(os::HANDLE file);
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
