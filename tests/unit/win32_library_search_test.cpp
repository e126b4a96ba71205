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

std::string Narrow(const wchar_t* text) {
  std::string narrow;
  for (; *text != L'\0'; ++text) narrow.push_back(static_cast<char>(*text));
  return narrow;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

// The libraries a setup program meets after its start on real Windows
// versions, written down here apart from the program's list: the lists
// established installers preload (the LZMA SDK's installer stubs; NSIS's
// ntmarta) and what this program's Wine trace shows. Each one the system
// folder holds must come from there once preloaded; the rest are missing
// from this Windows (or Wine) and nothing asks for them.
TEST(LibrarySearch, PreloadLoadsTheKnownLibrariesFromTheSystemFolder) {
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  ASSERT_GT(length, 0u);
  const std::wstring system = Lower(folder) + L"\\";
  const wchar_t* const known[] = {
      L"uxtheme.dll", L"userenv.dll",   L"setupapi.dll", L"apphelp.dll", L"propsys.dll",
      L"dwmapi.dll",  L"cryptbase.dll", L"oleacc.dll",   L"clbcatq.dll", L"version.dll",
      L"ntmarta.dll", L"ieframe.dll",   L"mshtml.dll",   L"urlmon.dll",  L"wininet.dll",
      L"ws2_32.dll",  L"mpr.dll",
  };

  PreloadFromSystemFolder();

  int present = 0;
  for (const wchar_t* name : known) {
    if (GetFileAttributesW((system + name).c_str()) == INVALID_FILE_ATTRIBUTES) {
      continue;
    }
    ++present;
    HMODULE module = GetModuleHandleW(name);
    // One that cannot be loaded at all is no failure of the preload (the
    // test prefix switches the HTML engine off).
    if (module == nullptr && LoadLibraryW((system + name).c_str()) == nullptr) continue;
    ASSERT_NE(module, nullptr) << "not preloaded: " << Narrow(name);
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(module, path, MAX_PATH), 0u);
    EXPECT_EQ(Lower(path), system + Lower(name));
    // The name alone now finds that copy.
    EXPECT_EQ(LoadLibraryW(name), module);
  }
  EXPECT_GE(present, 8);
}

}  // namespace
}  // namespace os::win32
