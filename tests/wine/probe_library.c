/* A stand-in for an attacker's library: dropped beside setup.exe under the
   name of a system library, it leaves "<its own path>.loaded" behind when
   any process loads it, and does nothing else. It takes nothing but
   kernel32 and no C runtime, so that it loads under any name. */
#include <windows.h>

BOOL WINAPI ProbeMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    WCHAR path[MAX_PATH + 8];
    DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
      lstrcatW(path, L".loaded");
      HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
      if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    }
  }
  return TRUE;
}
