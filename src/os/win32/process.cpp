// Processes, libraries and the keyboard state, forwarded to kernel32 and
// user32; the pseudo-random generator is the C runtime's.
#include "os/process.h"

#include <cstddef>
#include <cstdlib>

#include <windows.h>

namespace os {

namespace {

::HANDLE Native(HANDLE handle) { return reinterpret_cast<::HANDLE>(handle); }

static_assert(sizeof(STARTUPINFOW) == sizeof(::STARTUPINFOW));
static_assert(offsetof(STARTUPINFOW, wShowWindow) == offsetof(::STARTUPINFOW, wShowWindow));
static_assert(offsetof(STARTUPINFOW, hStdError) == offsetof(::STARTUPINFOW, hStdError));
static_assert(sizeof(PROCESS_INFORMATION) == sizeof(::PROCESS_INFORMATION));
static_assert(offsetof(PROCESS_INFORMATION, dwThreadId) ==
              offsetof(::PROCESS_INFORMATION, dwThreadId));

}  // namespace

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, void* processAttributes,
                    void* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    void* environment, LPCWSTR currentDirectory, STARTUPINFOW* startupInfo,
                    PROCESS_INFORMATION* processInformation) {
  return ::CreateProcessW(
      reinterpret_cast<const wchar_t*>(applicationName), reinterpret_cast<wchar_t*>(commandLine),
      static_cast<::SECURITY_ATTRIBUTES*>(processAttributes),
      static_cast<::SECURITY_ATTRIBUTES*>(threadAttributes), inheritHandles, creationFlags,
      environment, reinterpret_cast<const wchar_t*>(currentDirectory),
      reinterpret_cast<::STARTUPINFOW*>(startupInfo),
      reinterpret_cast<::PROCESS_INFORMATION*>(processInformation));
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return ::WaitForSingleObject(Native(handle), milliseconds);
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  return ::GetExitCodeProcess(Native(process), reinterpret_cast<::DWORD*>(exitCode));
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  return ::TerminateProcess(Native(process), exitCode);
}

DWORD GetCurrentProcessId() { return ::GetCurrentProcessId(); }

HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId) {
  return reinterpret_cast<HANDLE>(::OpenProcess(access, inheritHandle, processId));
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE sourceHandle, HANDLE targetProcess,
                     HANDLE* targetHandle, DWORD access, BOOL inheritHandle, DWORD options) {
  return ::DuplicateHandle(Native(sourceProcess), Native(sourceHandle), Native(targetProcess),
                           reinterpret_cast<::HANDLE*>(targetHandle), access, inheritHandle,
                           options);
}

HMODULE LoadLibraryW(LPCWSTR fileName) {
  return reinterpret_cast<HMODULE>(::LoadLibraryW(reinterpret_cast<const wchar_t*>(fileName)));
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  return reinterpret_cast<FARPROC>(::GetProcAddress(reinterpret_cast<::HMODULE>(module), procName));
}

DWORD ModuleFileNameOfAddress(const void* address, LPWSTR buffer, DWORD bufferChars) {
  // A module's handle is the base of the allocation its image is mapped in.
  // (GetModuleHandleExW would say so too, but Windows 2000 has no such call.)
  ::MEMORY_BASIC_INFORMATION region{};
  if (::VirtualQuery(address, &region, sizeof region) != sizeof region ||
      region.Type != MEM_IMAGE) {
    ::SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return ::GetModuleFileNameW(static_cast<::HMODULE>(region.AllocationBase),
                              reinterpret_cast<wchar_t*>(buffer), bufferChars);
}

short GetAsyncKeyState(int virtualKey) { return ::GetAsyncKeyState(virtualKey); }

void Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }

// The runtime's own generator: per thread, seeded with 1.
int Rand() { return std::rand(); }

}  // namespace os
