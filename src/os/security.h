// Access tokens and the shell's elevated start. Windows 2000 and XP have no
// split token and no elevation, and the calls' own documentation names later
// systems, so the program finds them at run time (LoadLibrary and
// GetProcAddress) and these are the types it calls them through.
#pragma once

#include "os/types.h"

namespace os {

// The handle GetCurrentProcess returns: a pseudo-handle that needs no
// closing, the same value on every Windows.
inline HANDLE CurrentProcessHandle() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

inline constexpr DWORD TOKEN_QUERY = 0x0008;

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

}  // namespace os
