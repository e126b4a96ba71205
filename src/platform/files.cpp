#include "platform/files.h"

#include "os/files.h"
#include "os/registry.h"
#include "os/resources.h"

namespace vt {

Text GetTempFolder() {
  char16_t buffer[os::MAX_PATH] = {};
  os::DWORD length = os::GetTempPathW(os::MAX_PATH, buffer);
  if (length == 0 || length >= os::MAX_PATH) {
    return Text();
  }
  Text folder = TextUpToNull(buffer, os::MAX_PATH);
  if (folder.empty()) {
    return folder;
  }
  if (folder.back() != u'\\') {
    folder.push_back(u'\\');
  }
  os::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  return folder;
}

bool FileExists(const Text& path) {
  return os::GetFileAttributesW(path.c_str()) != os::INVALID_FILE_ATTRIBUTES;
}

bool SetReadOnly(const Text& path, bool readOnly) {
  os::DWORD attributes = os::GetFileAttributesW(path.c_str());
  if (attributes == os::INVALID_FILE_ATTRIBUTES) {
    return false;
  }
  os::DWORD wanted = readOnly ? (attributes | os::FILE_ATTRIBUTE_READONLY)
                              : (attributes & ~os::FILE_ATTRIBUTE_READONLY);
  if (wanted == attributes) {
    return true;
  }
  os::SetFileAttributesW(path.c_str(), wanted);
  return os::GetFileAttributesW(path.c_str()) == wanted;
}

Text GetShellFolderPath(int csidl) {
  char16_t buffer[os::MAX_PATH] = {};
  os::SHGetFolderPathW(nullptr, csidl, nullptr, os::SHGFP_TYPE_CURRENT, buffer);
  return TextUpToNull(buffer, os::MAX_PATH);
}

Text ProgramFilesFolder() {
  char16_t buffer[os::MAX_PATH] = {};
  os::DWORD size = sizeof(buffer);
  os::DWORD type = 0;
  if (os::SHGetValueW(os::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                      u"ProgramFilesDir", &type, buffer, &size) == os::ERROR_SUCCESS) {
    Text folder = TextUpToNull(buffer, os::MAX_PATH);
    if (!folder.empty()) {
      return folder;
    }
  }
  Text folder = GetShellFolderPath(os::CSIDL_PROGRAM_FILES);
  return folder.empty() ? Text(u"C:\\Program Files") : folder;
}

Text GetInstallFolder(const Text& subfolder) {
  Text folder = ProgramFilesFolder();
  if (folder.back() != u'\\' && folder.back() != u'/') {
    folder += u'\\';
  }
  folder += subfolder;
  os::CreateDirectoryW(folder.c_str(), nullptr);
  return folder + u'\\';
}

bool IsSingleNamedFile(os::HANDLE file) {
  os::BY_HANDLE_FILE_INFORMATION information = {};
  return os::GetFileInformationByHandle(file, &information) != 0 &&
         (information.dwFileAttributes &
          (os::FILE_ATTRIBUTE_REPARSE_POINT | os::FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
         information.nNumberOfLinks == 1;
}

Text CombinePath(const Text& folder, const Text& name) {
  char16_t buffer[os::MAX_PATH] = {};
  if (os::PathCombineW(buffer, folder.c_str(), name.c_str()) == nullptr) {
    return Text();
  }
  return TextUpToNull(buffer, os::MAX_PATH);
}

const os::BYTE* LoadResourceBytes(os::HMODULE module, os::LPCWSTR name, os::LPCWSTR type,
                                  os::DWORD* size) {
  return FoundResourceBytes(module, os::FindResourceW(module, name, type), size);
}

const os::BYTE* FoundResourceBytes(os::HMODULE module, os::HRSRC found, os::DWORD* size) {
  *size = 0;
  if (found == nullptr) {
    return nullptr;
  }
  os::HGLOBAL loaded = os::LoadResource(module, found);
  const auto* data =
      static_cast<const os::BYTE*>(loaded != nullptr ? os::LockResource(loaded) : nullptr);
  if (data == nullptr) {
    return nullptr;
  }
  *size = os::SizeofResource(module, found);
  return *size != 0 ? data : nullptr;
}

bool WriteBufferToNewFile(const Text& path, const void* bytes, os::DWORD size) {
  os::HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS,
                                    os::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == os::INVALID_HANDLE_VALUE || file == nullptr) {
    return false;
  }
  os::DWORD written = 0;
  bool ok = os::WriteFile(file, bytes, size, &written, nullptr) != 0 && written == size;
  os::CloseHandle(file);
  return ok;
}

}  // namespace vt
