// The calls of the exported compatibility check: the 8-bit forms of the
// version, library and registry calls, and the security calls reached
// through them.
//
// The check runs in another program that loaded us as a library, before any
// of our start-up, and a loader need not bind the imports of an executable
// it loads as a library (Wine leaves them unbound). So these calls are a
// part of the seam of their own: on Windows each one is looked up in the
// system's loaded modules when it is made, never through our import table.
// They live in os::ansi because GetProcAddress, FreeLibrary and RegCloseKey
// share their names with the ordinary calls of the seam.
#pragma once

#include "os/process.h"
#include "os/types.h"

// How our own export is made visible to a program that loads us: on Windows
// by setup.def alone, which gives its plain name and its ordinal (marked
// dllexport as well, a 32-bit program would export it a second time, under
// its decorated name KWXCompatibilityCheck@4); on Linux by marking it, as a
// shared object's symbols are hidden unless marked. Its calling convention,
// and that of the calls found with GetProcAddress, is OS_WINAPI
// (os/types.h).
#if defined(_WIN32)
#define OS_EXPORT
#else
#define OS_EXPORT __attribute__((visibility("default")))
#endif

namespace os {

using LPCSTR = const char*;

// Version information with 8-bit text (winnt.h): 156 bytes, as Windows lays
// it out.
struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXA) == 156);
// The record without the extended fields, which GetVersionExA also takes.
inline constexpr DWORD kOsVersionInfoASize = 148;

namespace ansi {

BOOL GetVersionExA(OSVERSIONINFOEXA* info);
HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, HKEY* result);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size);
LSTATUS RegCloseKey(HKEY key);

}  // namespace ansi

// Security identifiers (winnt.h), and the advapi32 calls that build and test
// them, as they are found with GetProcAddress.
struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
static_assert(sizeof(SID_IDENTIFIER_AUTHORITY) == 6);
using PSID = void*;

inline constexpr SID_IDENTIFIER_AUTHORITY SECURITY_NT_AUTHORITY = {{0, 0, 0, 0, 0, 5}};
inline constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
inline constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;
inline constexpr DWORD DOMAIN_ALIAS_RID_USERS = 545;

using AllocateAndInitializeSidProc = BOOL(OS_WINAPI*)(SID_IDENTIFIER_AUTHORITY* authority,
                                                      BYTE subAuthorityCount, DWORD subAuthority0,
                                                      DWORD subAuthority1, DWORD subAuthority2,
                                                      DWORD subAuthority3, DWORD subAuthority4,
                                                      DWORD subAuthority5, DWORD subAuthority6,
                                                      DWORD subAuthority7, PSID* sid);
using CheckTokenMembershipProc = BOOL(OS_WINAPI*)(HANDLE token, PSID sid, BOOL* isMember);
using FreeSidProc = void*(OS_WINAPI*)(PSID sid);

}  // namespace os
