// The fallback of the library search for Windows without
// SetDefaultDllDirectories, which Wine has, so that setup.exe never takes
// this path there: the listed libraries are loaded from the system folder by
// full path, and a later load by bare name gets that copy.
#include <gtest/gtest.h>

#include <string>

#include "os/win32/library_search.h"
// The platform headers last: they turn many of the seam's names into macros.
#include <windows.h>

namespace os::win32 {
namespace {

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

TEST(LibrarySearch, PreloadTakesTheListFromTheSystemFolder) {
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  ASSERT_GT(length, 0u);
  const std::wstring system = Lower(folder) + L"\\";

  PreloadFromSystemFolder();

  int loaded = 0;
  for (std::size_t i = 0; i < kLibrariesLoadedAfterStartCount; ++i) {
    const wchar_t* name = kLibrariesLoadedAfterStart[i];
    // A library the test run leaves out (the HTML engine is switched off in
    // its prefix) is not loaded at all; one that is, is the system's.
    HMODULE module = GetModuleHandleW(name);
    if (module == nullptr) continue;
    ++loaded;
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(module, path, MAX_PATH), 0u);
    EXPECT_EQ(Lower(path), system + Lower(name));
    // The name alone now finds that copy.
    EXPECT_EQ(LoadLibraryW(name), module);
  }
  EXPECT_NE(GetModuleHandleW(L"uxtheme.dll"), nullptr);
  EXPECT_GE(loaded, 2);
}

}  // namespace
}  // namespace os::win32
