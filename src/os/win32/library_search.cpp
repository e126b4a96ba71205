#include "os/win32/library_search.h"

#include <windows.h>

namespace os::win32 {

// Two sources, both needed on a Windows without SetDefaultDllDirectories:
// - what Windows' own libraries load by name after a setup program has
//   started, whatever the program does: the lists established installers
//   preload for the same reason (the public-domain LZMA SDK's installer
//   stubs, DllSecur.c: uxtheme, userenv, setupapi, apphelp, propsys, dwmapi,
//   cryptbase, oleacc, clbcatq, version; NSIS adds ntmarta from its 3.0
//   release on, as noted in Inno Setup's tracker, jrsoftware/issrc#262);
// - what this program brings in itself, from a Wine loader trace of a quiet
//   and a wizard run: uxtheme (user32, when the apartment's window is
//   made), the browser control and what it loads (ieframe, mshtml, urlmon,
//   wininet, ws2_32, mpr).
// A name this Windows lacks is skipped. Wine's display driver (winex11.drv)
// comes from Wine's own folder and has no Windows counterpart. The system's
// cabinet library is loaded by full path where compressed payloads are
// expanded.
const wchar_t* const kLibrariesLoadedAfterStart[] = {
    L"uxtheme.dll", L"userenv.dll",   L"setupapi.dll", L"apphelp.dll", L"propsys.dll",
    L"dwmapi.dll",  L"cryptbase.dll", L"oleacc.dll",   L"clbcatq.dll", L"version.dll",
    L"ntmarta.dll", L"ieframe.dll",   L"mshtml.dll",   L"urlmon.dll",  L"wininet.dll",
    L"ws2_32.dll",  L"mpr.dll",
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
    // browser, propsys.dll and dwmapi.dll before Vista) is no loss: nothing
    // will ask for it either.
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
