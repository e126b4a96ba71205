#include "os/win32/library_search.h"

#include <windows.h>

namespace os::win32 {

// Under Wine 8, a quiet run loads uxtheme.dll after start (user32, when the
// apartment's window is made); a wizard run also the browser control and
// what it brings. Wine's display driver (winex11.drv) comes from Wine's own
// folder and has no Windows counterpart. The system's cabinet library is
// loaded by full path where compressed payloads are expanded.
const wchar_t* const kLibrariesLoadedAfterStart[] = {
    L"uxtheme.dll", L"ieframe.dll", L"mshtml.dll", L"urlmon.dll",
    L"wininet.dll", L"ws2_32.dll",  L"mpr.dll",
};
const std::size_t kLibrariesLoadedAfterStartCount =
    sizeof kLibrariesLoadedAfterStart / sizeof kLibrariesLoadedAfterStart[0];

namespace {

template <typename Function>
Function Kernel32Function(const char* name) {
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  return kernel32 ? reinterpret_cast<Function>(
                        reinterpret_cast<void (*)()>(::GetProcAddress(kernel32, name)))
                  : nullptr;
}

}  // namespace

void PreloadFromSystemFolder() {
  wchar_t path[MAX_PATH];
  UINT folder = ::GetSystemDirectoryW(path, MAX_PATH);
  if (folder == 0 || folder >= MAX_PATH - 1) {
    return;
  }
  path[folder++] = L'\\';
  for (std::size_t i = 0; i < kLibrariesLoadedAfterStartCount; ++i) {
    const wchar_t* name = kLibrariesLoadedAfterStart[i];
    UINT length = folder;
    while (*name != L'\0' && length < MAX_PATH - 1) {
      path[length++] = *name++;
    }
    path[length] = L'\0';
    // A library this Windows lacks (ieframe.dll before version 7 of the
    // browser) is no loss: nothing will ask for it either.
    if (*name == L'\0') {
      ::LoadLibraryW(path);
    }
  }
}

LibrarySearch RestrictLibrarySearch() {
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryFunction = BOOL(WINAPI*)(const wchar_t*);
  if (auto setDefault =
          Kernel32Function<SetDefaultDllDirectoriesFunction>("SetDefaultDllDirectories");
      setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    return LibrarySearch::kSystemFolderOnly;
  }
  if (auto setDllDirectory = Kernel32Function<SetDllDirectoryFunction>("SetDllDirectoryW")) {
    setDllDirectory(L"");
  }
  PreloadFromSystemFolder();
  return LibrarySearch::kPreloaded;
}

}  // namespace os::win32
