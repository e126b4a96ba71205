// The running program as a Windows module: its file's Windows path.
#pragma once

#include <filesystem>
#include <string>

#include "os/types.h"

namespace standin {

// The Windows path of a program at this Unix path: inside the current
// stand-in machine's C: drive a C: path, anywhere else a path on Z:, the
// drive Wine gives the Unix root.
std::u16string WindowsPathOf(const std::filesystem::path& unixPath);

// Puts a module's path into a caller's buffer as GetModuleFileNameW does:
// the length without the null; too small a buffer gets what fits and a null,
// and the call returns the buffer's size (as Windows does since Vista).
os::DWORD CopyModulePath(const std::u16string& path, os::LPWSTR buffer, os::DWORD bufferChars);

}  // namespace standin
