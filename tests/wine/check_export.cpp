// A program of another vendor as the installer's export meets it: loads
// setup.exe as a library and calls KWXCompatibilityCheck through
// GetProcAddress. export_test.sh prepares the machine for each case and
// runs this once per case.
//
//   check_export <setup.exe> expect <result> <reasons>
//       calls the export with an argument and with none, and compares;
//   check_export <setup.exe> product
//       checks what the executable carries as a product: the version
//       resource, the icon and the manifest.
//
// Prints one line per failed check and exits with 1 when there was one.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "checked_call.h"
#include "failures.h"

namespace {

void Expect(HMODULE setup, int result, int reasons) {
  auto byName = reinterpret_cast<CheckProc>(
      reinterpret_cast<void*>(GetProcAddress(setup, "KWXCompatibilityCheck")));
  auto byOrdinal = reinterpret_cast<CheckProc>(
      reinterpret_cast<void*>(GetProcAddress(setup, MAKEINTRESOURCEA(1))));
  if (byName == nullptr) {
    Fail("no export KWXCompatibilityCheck (error %lu)", GetLastError());
    return;
  }
  if (byOrdinal != byName) {
    Fail("ordinal 1 is not KWXCompatibilityCheck");
  }
  int got = 0x55AA;
  long moved = 0;
  int gotResult = CallChecked(byName, &got, &moved);
  if (gotResult != result || got != reasons) {
    Fail("expected result %d, reasons %d; got result %d, reasons %d", result, reasons, gotResult,
         got);
  }
  if (moved != 0) {
    Fail("the stack pointer moved by %ld bytes over the call", moved);
  }
  int nullResult = CallChecked(byName, nullptr, &moved);
  if (nullResult != result) {
    Fail("with a null argument: expected result %d, got %d", result, nullResult);
  }
  if (moved != 0) {
    Fail("with a null argument, the stack pointer moved by %ld bytes over the call", moved);
  }
}

// One string of the version resource's US English, Unicode table.
std::wstring VersionString(const std::wstring& file, const wchar_t* name) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  if (size == 0) return L"<no version resource>";
  std::string block(size, '\0');
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return L"<unreadable>";
  std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  void* value = nullptr;
  UINT chars = 0;
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &chars) || value == nullptr) {
    return L"<missing>";
  }
  return static_cast<const wchar_t*>(value);
}

DWORD VersionTranslation(const std::wstring& file) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  std::string block(size, '\0');
  void* value = nullptr;
  UINT bytes = 0;
  if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, block.data()) ||
      !VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &bytes) || bytes < 4) {
    return 0;
  }
  const WORD* pair = static_cast<const WORD*>(value);
  return MAKELONG(pair[1], pair[0]);  // language in the high word: 0x040904b0
}

std::string Resource(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return std::string();
  HGLOBAL loaded = LoadResource(module, found);
  const char* bytes = static_cast<const char*>(LockResource(loaded));
  return bytes != nullptr ? std::string(bytes, SizeofResource(module, found)) : std::string();
}

void Product(HMODULE setup, const std::wstring& file) {
  struct {
    const wchar_t* name;
    const wchar_t* value;
  } const strings[] = {
      {L"CompanyName", L"Vantor"},          {L"FileDescription", L"Vantor Toolbar Installer"},
      {L"FileVersion", L"4, 0, 513, 2948"}, {L"InternalName", L"Toolbar"},
      {L"OriginalFilename", L"setup.exe"},  {L"ProductName", L"Vantor Toolbar Installer"},
  };
  for (const auto& s : strings) {
    std::wstring got = VersionString(file, s.name);
    if (got != s.value) {
      Fail("version string %ls: expected \"%ls\", got \"%ls\"", s.name, s.value, got.c_str());
    }
  }
  if (DWORD translation = VersionTranslation(file); translation != 0x040904b0) {
    Fail("version translation: expected 040904b0, got %08lx", translation);
  }

  // Icon group 7598 with the 16, 32 and 48 pixel images.
  std::string group = Resource(setup, MAKEINTRESOURCEW(7598), MAKEINTRESOURCEW(14));
  if (group.size() < 6) {
    Fail("no icon group 7598");
  } else {
    unsigned count =
        static_cast<unsigned char>(group[4]) | (static_cast<unsigned char>(group[5]) << 8);
    bool sizes[256] = {};
    for (unsigned i = 0; i < count && 6 + 14 * i + 14 <= group.size(); ++i) {
      sizes[static_cast<unsigned char>(group[6 + 14 * i])] = true;
    }
    if (!sizes[16] || !sizes[32] || !sizes[48]) {
      Fail("icon group 7598 lacks a 16, 32 or 48 pixel image (%u images)", count);
    }
  }
  // A window asking for the icon at the system's sizes gets one.
  if (LoadImageW(setup, MAKEINTRESOURCEW(7598), IMAGE_ICON, 16, 16, 0) == nullptr ||
      LoadImageW(setup, MAKEINTRESOURCEW(7598), IMAGE_ICON, 32, 32, 0) == nullptr) {
    Fail("icon 7598 does not load at 16 and 32 pixels");
  }

  std::string manifest = Resource(setup, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  if (manifest.find("requestedExecutionLevel level=\"asInvoker\"") == std::string::npos) {
    Fail("the manifest does not ask to run as invoker");
  }
  if (manifest.find("Microsoft.Windows.Common-Controls") == std::string::npos ||
      manifest.find("version=\"6.0.0.0\"") == std::string::npos) {
    Fail("the manifest does not ask for the common controls 6");
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: check_export <setup.exe> expect <result> <reasons> | product\n", stderr);
    return 2;
  }
  wchar_t full[MAX_PATH];
  if (GetFullPathNameW(argv[1], MAX_PATH, full, nullptr) == 0) return 2;
  HMODULE setup = LoadLibraryW(full);
  if (setup == nullptr) {
    Fail("LoadLibraryW(%ls) failed with %lu", full, GetLastError());
    return 1;
  }
  if (std::wcscmp(argv[2], L"expect") == 0 && argc == 5) {
    Expect(setup, _wtoi(argv[3]), _wtoi(argv[4]));
  } else if (std::wcscmp(argv[2], L"product") == 0) {
    Product(setup, full);
  } else {
    std::fputs("check_export: unknown command\n", stderr);
    return 2;
  }
  FreeLibrary(setup);
  return failures == 0 ? 0 : 1;
}
