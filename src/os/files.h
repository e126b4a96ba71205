// File, folder and path calls of the seam: kernel32, shell32 and shlwapi.
#pragma once

#include "os/types.h"

namespace os {

DWORD GetTempPathW(DWORD bufferChars, LPWSTR buffer);
DWORD GetFileAttributesW(LPCWSTR path);
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);
int SHCreateDirectoryExW(HWND owner, LPCWSTR path, const void* securityAttributes);
int SHCreateDirectory(HWND owner, LPCWSTR path);
BOOL CreateDirectoryW(LPCWSTR path, void* securityAttributes);
LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file);
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, void* securityAttributes,
                   DWORD creation, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void* overlapped);
BOOL ReadFile(HANDLE file, void* data, DWORD size, DWORD* read, void* overlapped);
BOOL CloseHandle(HANDLE handle);
// What an open file is: its attributes (FILE_ATTRIBUTE_REPARSE_POINT for a
// link opened with FILE_FLAG_OPEN_REPARSE_POINT), its volume and index, and
// how many names (hard links) it has.
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);
// Moves the file position; the new position's low 32 bits, and its high 32
// bits through distanceHigh when that is given.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);
BOOL DeleteFileW(LPCWSTR path);
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

// Anonymous pipes: a read end and a write end, byte after byte, in one
// process or, once duplicated (os/process.h, DuplicateHandle), between two.
// ReadFile on an empty pipe waits for bytes while a write end is open;
// PeekNamedPipe says how many are there without waiting.
BOOL CreatePipe(HANDLE* readEnd, HANDLE* writeEnd, void* securityAttributes, DWORD size);
BOOL PeekNamedPipe(HANDLE pipe, void* buffer, DWORD bufferSize, DWORD* read, DWORD* available,
                   DWORD* leftThisMessage);

inline constexpr DWORD FILE_TYPE_UNKNOWN = 0;
inline constexpr DWORD FILE_TYPE_DISK = 1;
inline constexpr DWORD FILE_TYPE_PIPE = 3;
// What a handle is: a file on a disk, a pipe, ...; FILE_TYPE_UNKNOWN with
// the last error set for a handle that is none of them or not live.
DWORD GetFileType(HANDLE file);

// The calling thread's last error, as set by the calls above.
DWORD GetLastError();
void SetLastError(DWORD error);

}  // namespace os
