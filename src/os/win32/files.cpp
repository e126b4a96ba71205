// File, folder and path calls, forwarded to kernel32, shell32 and shlwapi.
#include "os/files.h"

#include <cstddef>

#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>

namespace os {

namespace {

const wchar_t* Native(LPCWSTR text) { return reinterpret_cast<const wchar_t*>(text); }
wchar_t* Native(LPWSTR text) { return reinterpret_cast<wchar_t*>(text); }
::HANDLE Native(HANDLE handle) { return reinterpret_cast<::HANDLE>(handle); }
::HWND Native(HWND window) { return reinterpret_cast<::HWND>(window); }
::WIN32_FIND_DATAW* Native(WIN32_FIND_DATAW* data) {
  return reinterpret_cast<::WIN32_FIND_DATAW*>(data);
}

static_assert(sizeof(WIN32_FIND_DATAW) == sizeof(::WIN32_FIND_DATAW));
static_assert(offsetof(WIN32_FIND_DATAW, nFileSizeLow) ==
              offsetof(::WIN32_FIND_DATAW, nFileSizeLow));
static_assert(offsetof(WIN32_FIND_DATAW, cFileName) == offsetof(::WIN32_FIND_DATAW, cFileName));
static_assert(offsetof(WIN32_FIND_DATAW, cAlternateFileName) ==
              offsetof(::WIN32_FIND_DATAW, cAlternateFileName));

// SHCreateDirectory is exported by ordinal only on the systems the program
// supports, so it is looked up rather than imported.
using ShCreateDirectoryProc = int(WINAPI*)(::HWND, const wchar_t*);
constexpr WORD kShCreateDirectoryOrdinal = 165;

}  // namespace

DWORD GetTempPathW(DWORD bufferChars, LPWSTR buffer) {
  return ::GetTempPathW(bufferChars, Native(buffer));
}

DWORD GetFileAttributesW(LPCWSTR path) { return ::GetFileAttributesW(Native(path)); }

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  return ::SetFileAttributesW(Native(path), attributes);
}

HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path) {
  return ::SHGetFolderPathW(Native(owner), csidl, Native(token), flags, Native(path));
}

int SHCreateDirectoryExW(HWND owner, LPCWSTR path, const void* securityAttributes) {
  return ::SHCreateDirectoryExW(Native(owner), Native(path),
                                static_cast<const ::SECURITY_ATTRIBUTES*>(securityAttributes));
}

int SHCreateDirectory(HWND owner, LPCWSTR path) {
  ::HMODULE shell = ::GetModuleHandleW(L"shell32.dll");
  if (shell == nullptr) shell = ::LoadLibraryW(L"shell32.dll");
  if (shell == nullptr) return static_cast<int>(::GetLastError());
  const auto proc = reinterpret_cast<ShCreateDirectoryProc>(reinterpret_cast<void*>(
      ::GetProcAddress(shell, MAKEINTRESOURCEA(kShCreateDirectoryOrdinal))));
  if (proc == nullptr) return static_cast<int>(::GetLastError());
  return proc(Native(owner), Native(path));
}

BOOL CreateDirectoryW(LPCWSTR path, void* securityAttributes) {
  return ::CreateDirectoryW(Native(path), static_cast<::SECURITY_ATTRIBUTES*>(securityAttributes));
}

LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file) {
  return reinterpret_cast<LPWSTR>(::PathCombineW(Native(dest), Native(dir), Native(file)));
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, void* securityAttributes,
                   DWORD creation, DWORD flagsAndAttributes, HANDLE templateFile) {
  return reinterpret_cast<HANDLE>(::CreateFileW(
      Native(path), access, shareMode, static_cast<::SECURITY_ATTRIBUTES*>(securityAttributes),
      creation, flagsAndAttributes, Native(templateFile)));
}

BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void* overlapped) {
  return ::WriteFile(Native(file), data, size, reinterpret_cast<::DWORD*>(written),
                     static_cast<::OVERLAPPED*>(overlapped));
}

BOOL ReadFile(HANDLE file, void* data, DWORD size, DWORD* read, void* overlapped) {
  return ::ReadFile(Native(file), data, size, reinterpret_cast<::DWORD*>(read),
                    static_cast<::OVERLAPPED*>(overlapped));
}

BOOL CloseHandle(HANDLE handle) { return ::CloseHandle(Native(handle)); }

static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == sizeof(::BY_HANDLE_FILE_INFORMATION));
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, nNumberOfLinks) ==
              offsetof(::BY_HANDLE_FILE_INFORMATION, nNumberOfLinks));

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
  return ::GetFileInformationByHandle(Native(file),
                                      reinterpret_cast<::BY_HANDLE_FILE_INFORMATION*>(information));
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  return ::SetFilePointer(Native(file), distance, reinterpret_cast<::LONG*>(distanceHigh), method);
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  return ::MoveFileExW(Native(existing), Native(target), flags);
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
  return ::CopyFileW(Native(existing), Native(target), failIfExists);
}

BOOL DeleteFileW(LPCWSTR path) { return ::DeleteFileW(Native(path)); }

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  return reinterpret_cast<HANDLE>(::FindFirstFileW(Native(pattern), Native(data)));
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
  return ::FindNextFileW(Native(find), Native(data));
}

BOOL FindClose(HANDLE find) { return ::FindClose(Native(find)); }

BOOL CreatePipe(HANDLE* readEnd, HANDLE* writeEnd, void* securityAttributes, DWORD size) {
  return ::CreatePipe(reinterpret_cast<::HANDLE*>(readEnd), reinterpret_cast<::HANDLE*>(writeEnd),
                      static_cast<::SECURITY_ATTRIBUTES*>(securityAttributes), size);
}

BOOL PeekNamedPipe(HANDLE pipe, void* buffer, DWORD bufferSize, DWORD* read, DWORD* available,
                   DWORD* leftThisMessage) {
  return ::PeekNamedPipe(Native(pipe), buffer, bufferSize, reinterpret_cast<::DWORD*>(read),
                         reinterpret_cast<::DWORD*>(available),
                         reinterpret_cast<::DWORD*>(leftThisMessage));
}

DWORD GetFileType(HANDLE file) { return ::GetFileType(Native(file)); }

DWORD GetLastError() { return ::GetLastError(); }

void SetLastError(DWORD error) { ::SetLastError(error); }

}  // namespace os
