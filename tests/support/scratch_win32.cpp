// The scratch place of a test on Windows: a registry key under
// HKEY_CURRENT_USER\Software\VantorTest and a folder in the temporary folder,
// both named uniquely and removed with everything in them when the test ends.
#include "support/scratch.h"

#include <atomic>
#include <string>

#include <shlwapi.h>
#include <windows.h>

namespace vt::test {

namespace {

const wchar_t kTestRoot[] = L"Software\\VantorTest";

std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

std::u16string Narrow(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// Unique across the processes and the tests of one run.
std::wstring UniqueName() {
  static std::atomic<unsigned> counter{0};
  return L"vt-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount()) +
         L"-" + std::to_wstring(++counter);
}

// Deletes a folder and everything below it; read-only files too, since tests
// make some.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

Scratch::Scratch() {
  const std::wstring unique = UniqueName();
  userKey_ = Narrow(std::wstring(kTestRoot) + L"\\" + unique);
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  std::wstring folder(temp, length);
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  folder += unique;
  CreateDirectoryW(folder.c_str(), nullptr);
  folder_ = Narrow(folder);
}

Scratch::~Scratch() {
  SHDeleteKeyW(HKEY_CURRENT_USER, Wide(userKey_).c_str());
  // The common parent goes with the last test that used it.
  RegDeleteKeyW(HKEY_CURRENT_USER, kTestRoot);
  RemoveTree(Wide(folder_));
}

}  // namespace vt::test
