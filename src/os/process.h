// Processes, threads, libraries and the keyboard state.
#pragma once

#include "os/types.h"

namespace os {

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
static_assert(sizeof(STARTUPINFOW) == WindowsSize(68, 104));

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
static_assert(sizeof(PROCESS_INFORMATION) == WindowsSize(16, 24));

inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD STILL_ACTIVE = 259;

inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;

using FARPROC = void(OS_WINAPI*)();

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, void* processAttributes,
                    void* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    void* environment, LPCWSTR currentDirectory, STARTUPINFOW* startupInfo,
                    PROCESS_INFORMATION* processInformation);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
BOOL TerminateProcess(HANDLE process, UINT exitCode);

inline constexpr DWORD PROCESS_DUP_HANDLE = 0x0040;
inline constexpr DWORD DUPLICATE_SAME_ACCESS = 0x0002;

DWORD GetCurrentProcessId();
// A handle to another running process, with the rights asked for; null with
// the last error set when there is no such process or it may not be opened.
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
// Makes `sourceHandle`, a handle of `sourceProcess` (opened with
// PROCESS_DUP_HANDLE, or the current process's pseudo-handle), a handle of
// `targetProcess` too: both name the same object.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE sourceHandle, HANDLE targetProcess,
                     HANDLE* targetHandle, DWORD access, BOOL inheritHandle, DWORD options);

HMODULE LoadLibraryW(LPCWSTR fileName);
FARPROC GetProcAddress(HMODULE module, const char* procName);

// The path of the module (program or library) whose code or data holds
// this address, as GetModuleFileNameW gives it; how a library finds its own
// file. Not a Windows call: Windows gets there through VirtualQuery and
// GetModuleFileNameW.
DWORD ModuleFileNameOfAddress(const void* address, LPWSTR buffer, DWORD bufferChars);

short GetAsyncKeyState(int virtualKey);

// Suspends the calling thread for at least that long.
void Sleep(DWORD milliseconds);

// The C runtime's pseudo-random generator (rand), seeded as the runtime
// seeds it unless srand is called.
int Rand();

}  // namespace os

namespace os {

using THREAD_START = unsigned(OS_WINAPI*)(void* argument);

// The C runtime's thread start (_beginthreadex with default security, the
// default stack size, running at once): a handle that can be waited on and
// closed, or null when no thread could be started.
HANDLE BeginThreadEx(THREAD_START start, void* argument);

// A critical section: held by one thread at a time, entered again by the
// thread that holds it. The system's size: six pointer-sized fields' worth
// (24 bytes in a 32-bit process, 40 in a 64-bit one), to be touched only
// through the calls below.
struct CRITICAL_SECTION {
  alignas(void*) BYTE opaque[4 * sizeof(void*) + 2 * sizeof(LONG)];
};
static_assert(sizeof(CRITICAL_SECTION) == WindowsSize(24, 40));
void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

}  // namespace os
