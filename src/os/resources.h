// Calls that reach the running module and its resources, and code-page
// conversion: kernel32 and user32.
#pragma once

#include "os/types.h"

namespace os {

HMODULE GetModuleHandleW(LPCWSTR moduleName);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD bufferChars);
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
void* LockResource(HGLOBAL data);
BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW callback, LONG_PTR param);
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferChars);
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int bytes, LPWSTR wide,
                        int wideChars);

}  // namespace os
