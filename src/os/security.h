// Access tokens, the shell's elevated start, kernel objects' security and
// private namespaces. Windows 2000 and XP have no split token, no elevation
// and no private namespaces, and the calls' own documentation names later
// systems, so the program finds them at run time (LoadLibrary and
// GetProcAddress) and these are the types it calls them through.
#pragma once

#include "os/ansi.h"
#include "os/mutex.h"
#include "os/types.h"

namespace os {

// The handle GetCurrentProcess returns: a pseudo-handle that needs no
// closing, the same value on every Windows.
inline HANDLE CurrentProcessHandle() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

inline constexpr DWORD TOKEN_QUERY = 0x0008;

// GetTokenInformation's class for TOKEN_USER (every Windows): a record of
// the user's SID pointer and attributes, the SID after it in the buffer.
inline constexpr int TokenUser = 1;

// GetTokenInformation's class for TOKEN_ELEVATION_TYPE (Vista and later;
// earlier systems fail the call with ERROR_INVALID_PARAMETER), and its
// answers.
inline constexpr int TokenElevationType = 18;
inline constexpr DWORD TokenElevationTypeDefault = 1;  // no split token
inline constexpr DWORD TokenElevationTypeFull = 2;     // the elevated half
inline constexpr DWORD TokenElevationTypeLimited = 3;  // the filtered half

using OpenProcessTokenProc = BOOL(OS_WINAPI*)(HANDLE process, DWORD desiredAccess, HANDLE* token);
using GetTokenInformationProc = BOOL(OS_WINAPI*)(HANDLE token, int informationClass,
                                                 void* information, DWORD length,
                                                 DWORD* returnLength);

// ShellExecuteExW's parameter block (shellapi.h).
struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  DWORD fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIconOrMonitor;
  HANDLE hProcess;
};
static_assert(sizeof(SHELLEXECUTEINFOW) == WindowsSize(60, 112));

inline constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x00000040;

using ShellExecuteExWProc = BOOL(OS_WINAPI*)(SHELLEXECUTEINFOW* info);

// A kernel object's security, as GetKernelObjectSecurity (advapi32) reads it
// into a self-relative descriptor: the handle needs READ_CONTROL.
inline constexpr DWORD READ_CONTROL = 0x00020000u;
inline constexpr DWORD OWNER_SECURITY_INFORMATION = 0x00000001u;
inline constexpr DWORD DACL_SECURITY_INFORMATION = 0x00000004u;
using GetKernelObjectSecurityProc = BOOL(OS_WINAPI*)(HANDLE object, DWORD requested,
                                                     void* descriptor, DWORD length,
                                                     DWORD* lengthNeeded);

// Private namespaces (kernel32, Vista and later): a namespace of object names
// that only the processes within a boundary (the groups of its descriptor)
// may create, opened by its alias and its boundary together. Objects in it
// are named "alias\name" by a process that has it open.
using CreateBoundaryDescriptorWProc = HANDLE(OS_WINAPI*)(LPCWSTR name, DWORD flags);
using AddSIDToBoundaryDescriptorProc = BOOL(OS_WINAPI*)(HANDLE* boundary, PSID sid);
using DeleteBoundaryDescriptorProc = void(OS_WINAPI*)(HANDLE boundary);
using CreatePrivateNamespaceWProc = HANDLE(OS_WINAPI*)(SECURITY_ATTRIBUTES* attributes,
                                                       void* boundary, LPCWSTR aliasPrefix);
using OpenPrivateNamespaceWProc = HANDLE(OS_WINAPI*)(void* boundary, LPCWSTR aliasPrefix);
using ClosePrivateNamespaceProc = BYTE(OS_WINAPI*)(HANDLE ns, DWORD flags);

}  // namespace os

namespace os {

// A file's or folder's security descriptor, in the self-relative layout
// (SECURITY_DESCRIPTOR_RELATIVE: revision, control, then the offsets of the
// owner, group, SACL and DACL). advapi32 has both calls since Windows 2000,
// so they are imported, not looked up. A DACL whose descriptor carries
// SE_DACL_PROTECTED inherits nothing from the folder above. The parts are
// named as for GetKernelObjectSecurity above.
inline constexpr WORD SE_DACL_PRESENT = 0x0004;
inline constexpr WORD SE_DACL_PROTECTED = 0x1000;
inline constexpr WORD SE_SELF_RELATIVE = 0x8000;

BOOL SetFileSecurityW(LPCWSTR path, DWORD information, const void* descriptor);
BOOL GetFileSecurityW(LPCWSTR path, DWORD information, void* descriptor, DWORD length,
                      DWORD* needed);

}  // namespace os
