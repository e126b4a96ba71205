/* The quiet install written by hand as plainly as Win32 allows: the floor
   for what the installer's own work should cost. It leaves what a quiet
   install of the benchmark build leaves, with the fewest calls that get
   there: no checks, no messages, no error texts.

   1. the toolbar library ("DLL" 210) to a temporary file;
   2. copied into Program Files\Vantor as VantorToolbar1.dll;
   3. the registry values the installer writes before the registration;
   4. LoadLibrary and DllRegisterServer of the copy;
   5. the values it clears and writes after it, and the custom button file;
   6. the temporary file deleted.

   Exit code 0 when all of it worked, else the number of the step.

   Built with -DWITH_COM, it first enters a single-threaded COM apartment,
   as the installer's start-up does: the benchmark's way of telling what
   that costs from what the install itself costs. */
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#define TOOLBAR_KEY L"Software\\Vantor\\Vantor Toolbar\\4.0\\"
#define SETUP_KEY TOOLBAR_KEY L"Setup"

typedef HRESULT(STDAPICALLTYPE* RegisterFunction)(void);

static const BYTE* ResourceBytes(LPCWSTR name, LPCWSTR type, DWORD* size) {
  HRSRC found = FindResourceW(NULL, name, type);
  HGLOBAL loaded = found ? LoadResource(NULL, found) : NULL;
  *size = found ? SizeofResource(NULL, found) : 0;
  return loaded ? (const BYTE*)LockResource(loaded) : NULL;
}

static BOOL WriteNewFile(LPCWSTR path, const BYTE* bytes, DWORD size) {
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  DWORD written = 0;
  BOOL ok;
  if (file == INVALID_HANDLE_VALUE) {
    return FALSE;
  }
  ok = WriteFile(file, bytes, size, &written, NULL) && written == size;
  return CloseHandle(file) && ok;
}

static void SetDword(HKEY key, LPCWSTR name, DWORD number) {
  RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE*)&number, sizeof number);
}

/* Stored without the terminating null, as the installer stores its own. */
static void SetText(HKEY key, LPCWSTR name, LPCWSTR text) {
  RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)text, lstrlenW(text) * sizeof(WCHAR));
}

static HKEY CreateKey(HKEY root, LPCWSTR path) {
  HKEY key = NULL;
  if (RegCreateKeyExW(root, path, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) != ERROR_SUCCESS) {
    return NULL;
  }
  return key;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
  WCHAR temp[MAX_PATH];
  WCHAR folder[MAX_PATH];
  WCHAR library[MAX_PATH];
  WCHAR button[MAX_PATH];
  const BYTE* bytes;
  DWORD size;
  HKEY key;
  HMODULE module;
  RegisterFunction registerServer;
  static const BYTE kNoDictionary = 0;
  (void)instance;
  (void)previous;
  (void)commandLine;
  (void)show;
#ifdef WITH_COM
  if (FAILED(CoInitialize(NULL))) {
    return 7;
  }
#endif

  /* 1 */
  bytes = ResourceBytes(MAKEINTRESOURCEW(210), L"DLL", &size);
  if (bytes == NULL || GetTempPathW(MAX_PATH, temp) == 0 ||
      lstrcatW(temp, L"vantorbar.dll") == NULL || !WriteNewFile(temp, bytes, size)) {
    return 1;
  }

  /* 2 */
  if (FAILED(SHGetFolderPathW(NULL, CSIDL_PROGRAM_FILES, NULL, 0, folder))) {
    return 2;
  }
  lstrcatW(folder, L"\\Vantor");
  CreateDirectoryW(folder, NULL);
  lstrcpyW(library, folder);
  lstrcatW(library, L"\\VantorToolbar1.dll");
  if (!CopyFileW(temp, library, FALSE)) {
    return 2;
  }

  /* 3 */
  key = CreateKey(HKEY_CURRENT_USER, TOOLBAR_KEY L"Options");
  RegSetValueExW(key, L"HoverDictionary", 0, REG_BINARY, &kNoDictionary, 1);
  RegCloseKey(key);
  key = CreateKey(HKEY_CURRENT_USER, TOOLBAR_KEY L"Options\\Custom Buttons\\S_VANTORNEWS.XML");
  SetDword(key, L"order", 999);
  RegCloseKey(key);
  key = CreateKey(HKEY_CURRENT_USER, SETUP_KEY);
  SetDword(key, L"IsInstalling", 1);
  SetDword(key, L"EnableSitegrade", 0);
  SetDword(key, L"InstallerSystemSearch", 1);
  SetDword(key, L"EnableUsageStats", 0);
  SetText(key, L"TargetBrand", L"VNTR");

  /* 4 */
  module = LoadLibraryW(library);
  registerServer =
      module ? (RegisterFunction)(void*)GetProcAddress(module, "DllRegisterServer") : NULL;
  if (registerServer == NULL || FAILED(registerServer())) {
    RegCloseKey(key);
    return 4;
  }

  /* 5 */
  RegDeleteValueW(key, L"TargetBrand");
  RegDeleteValueW(key, L"IsInstalling");
  RegCloseKey(key);
  key = CreateKey(HKEY_CURRENT_USER, L"Software\\Microsoft\\Internet Explorer\\Main");
  SetText(key, L"Enable Browser Extensions", L"yes");
  RegCloseKey(key);
  bytes = ResourceBytes(L"VANTORNEWS.XML", L"CUSTOMBUTTON", &size);
  if (bytes == NULL ||
      FAILED(SHGetFolderPathW(NULL, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, NULL, 0, button))) {
    return 5;
  }
  lstrcatW(button, L"\\Vantor\\Custom Buttons");
  SHCreateDirectoryExW(NULL, button, NULL);
  lstrcatW(button, L"\\VANTORNEWS.XML");
  if (!WriteNewFile(button, bytes, size)) {
    return 5;
  }

  /* 6 */
  if (!DeleteFileW(temp)) {
    return 6;
  }
#ifdef WITH_COM
  CoUninitialize();
#endif
  return 0;
}
