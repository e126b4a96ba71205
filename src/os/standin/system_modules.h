// Libraries of Windows itself that the stand-in provides from its own code
// rather than from a file: "advapi32.dll" with the security calls that tell
// whether the machine's user is an administrator and whether the process is
// elevated, and "shell32.dll" with the shell's start of a program.
#pragma once

#include <string_view>

#include "os/process.h"
#include "os/types.h"

namespace standin {

// The module a system library's name ("advapi32.dll" or "shell32", in any
// case) stands for, or null when the name is not one of them.
os::HMODULE SystemModule(std::string_view fileName);
bool IsSystemModule(os::HMODULE module);
// GetProcAddress within a system module: the export, or null with
// ERROR_PROC_NOT_FOUND as the thread's last error.
os::FARPROC SystemModuleProc(os::HMODULE module, const char* procName);

}  // namespace standin
