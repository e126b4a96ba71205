// Types and constants of the operating-system seam.
//
// Everything above src/os/ talks to the system only through the declarations
// in this folder. They mirror the Windows API one to one: the same names, the
// same numeric values, the same byte layouts, so that the win32 backend is a
// plain forwarder and the stand-in backend can be checked against Windows by
// running the same tests on both.
//
// Text crossing the seam is UTF-16 in char16_t, because wchar_t is 32 bits on
// Linux. On Windows char16_t and wchar_t have the same size and layout.
//
// Backend sources that include <windows.h> must include this header first:
// the Windows headers define most of these names as macros.
#pragma once

#include <cstddef>
#include <cstdint>

// Calling conventions. On 32-bit x86 a function pointer's convention is part
// of its type: Windows' own calls and the callbacks it makes are __stdcall
// (the callee pops its arguments), the C runtime's and the cabinet library's
// callbacks __cdecl. A callback of the wrong one would compile in a 64-bit
// build (one convention there) and unbalance the stack in a 32-bit one;
// written into the seam's types, it does not compile in the 32-bit build.
#if defined(_WIN32)
#define OS_WINAPI __stdcall
#define OS_CALLBACK __stdcall
#define OS_CDECL __cdecl
#else
#define OS_WINAPI
#define OS_CALLBACK
#define OS_CDECL
#endif

namespace os {

// The size Windows gives a structure in a 32-bit process and in a 64-bit
// one: the seam's records are asserted to have it, in both builds.
constexpr std::size_t WindowsSize(std::size_t in32Bits, std::size_t in64Bits) {
  return sizeof(void*) == 4 ? in32Bits : in64Bits;
}

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using HRESULT = std::int32_t;
using LSTATUS = LONG;
using WCHAR = char16_t;
using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;
using ULONG_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using LANGID = WORD;
using REGSAM = DWORD;
using ACCESS_MASK = DWORD;

struct HKEY__;
struct HANDLE__;
struct HINSTANCE__;
struct HRSRC__;
struct HWND__;
using HKEY = HKEY__*;
using HANDLE = HANDLE__*;
using HMODULE = HINSTANCE__*;
using HINSTANCE = HINSTANCE__*;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;
using HWND = HWND__*;

// A handle or a name that Windows gives as a number in a pointer's type (the
// predefined keys, INVALID_HANDLE_VALUE, the MAKEINTRESOURCE names below):
// the number is fixed when the program is compiled, and no code sets it at
// start-up, so code that runs at start-up (another constant's initialiser,
// in whatever order the toolchain runs those) may use it. It becomes the
// pointer wherever one is wanted.
template <typename Pointer>
struct NumberedPointer {
  std::intptr_t value;
  // Implicit: used as the pointer it is.
  operator Pointer() const { return reinterpret_cast<Pointer>(value); }
};
// The predefined keys are sign-extended 32-bit values, as in the Windows
// headers, so a win32 backend can hand them on unchanged.
inline constexpr NumberedPointer<HKEY> HKEY_CLASSES_ROOT{static_cast<std::int32_t>(0x80000000u)};
inline constexpr NumberedPointer<HKEY> HKEY_CURRENT_USER{static_cast<std::int32_t>(0x80000001u)};
inline constexpr NumberedPointer<HKEY> HKEY_LOCAL_MACHINE{static_cast<std::int32_t>(0x80000002u)};
inline constexpr NumberedPointer<HKEY> HKEY_USERS{static_cast<std::int32_t>(0x80000003u)};
inline constexpr NumberedPointer<HKEY> HKEY_CURRENT_CONFIG{static_cast<std::int32_t>(0x80000005u)};

inline constexpr NumberedPointer<HANDLE> INVALID_HANDLE_VALUE{-1};

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Registry (winnt.h).
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// SHRegGetUSValueW's root choice.
inline constexpr BOOL SHREGGET_HKCU_FIRST = 0;

// Files (winnt.h, winbase.h).
inline constexpr DWORD MAX_PATH = 260;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_APPEND_DATA = 0x4;
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
// CreateFileW opens a link (symbolic link, junction, any reparse point)
// itself rather than what it leads to.
inline constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;

struct POINT {
  LONG x;
  LONG y;
};
static_assert(sizeof(POINT) == 8);

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};

struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 52);

// Shell folders (shlobj.h).
inline constexpr int CSIDL_APPDATA = 0x001a;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// Resources (winuser.h).
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_UTF8 = 65001;

inline LPCWSTR MakeIntResource(WORD id) {
  return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id));
}
inline bool IsIntResource(LPCWSTR name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }
inline WORD IntResourceId(LPCWSTR name) {
  return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
}
inline constexpr NumberedPointer<LPCWSTR> RT_ICON{3};
inline constexpr NumberedPointer<LPCWSTR> RT_STRING{6};
inline constexpr NumberedPointer<LPCWSTR> RT_GROUP_ICON{14};
inline constexpr NumberedPointer<LPCWSTR> RT_VERSION{16};
inline constexpr NumberedPointer<LPCWSTR> RT_HTML{23};
inline constexpr NumberedPointer<LPCWSTR> RT_MANIFEST{24};

using ENUMRESNAMEPROCW = BOOL(OS_CALLBACK*)(HMODULE module, LPCWSTR type, LPWSTR name,
                                            LONG_PTR param);

// Version information (winnt.h): 284 bytes, as Windows lays it out.
struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

// A calendar time (minwinbase.h): 16 bytes.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);
static_assert(sizeof(WIN32_FIND_DATAW) == 592);

}  // namespace os

// The status codes, written in one place.
#include "os/errors.h"  // IWYU pragma: export
