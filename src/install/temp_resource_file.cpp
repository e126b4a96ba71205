#include "install/temp_resource_file.h"

#include "base/module.h"
#include "os/files.h"
#include "os/resources.h"
#include "platform/files.h"

namespace vt {

TempResourceFile::~TempResourceFile() {
  if (!path_.empty()) {
    os::DeleteFileW(path_.c_str());
  }
}

int TempResourceFile::Extract(const Text& folder, os::WORD id, const Text& type, const Text& name) {
  folder_ = folder.empty() ? GetTempFolder() : folder;
  os::HRSRC found = os::FindResourceW(OwnModule(), os::MakeIntResource(id), type.c_str());
  if (found == nullptr) {
    return 0;
  }
  path_ = folder_ + name;
  return WriteResourceToFile(found, path_) == os::S_OK ? 1 : 0;
}

os::DWORD ResourceSize(os::WORD id, const Text& type) {
  os::HMODULE module = OwnModule();
  os::HRSRC found = os::FindResourceW(module, os::MakeIntResource(id), type.c_str());
  return found != nullptr ? os::SizeofResource(module, found) : 0;
}

os::HRESULT WriteResourceToFile(os::HRSRC resource, const Text& path) {
  if (resource == nullptr) {
    return os::E_FAIL;
  }
  os::HMODULE module = OwnModule();
  os::HGLOBAL loaded = os::LoadResource(module, resource);
  const void* data = loaded != nullptr ? os::LockResource(loaded) : nullptr;
  os::DWORD size = os::SizeofResource(module, resource);
  if (data == nullptr || size == 0) {
    return os::E_FAIL;
  }
  os::HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_WRITE, os::FILE_SHARE_READ, nullptr,
                                    os::CREATE_ALWAYS, 0, nullptr);
  if (file == os::INVALID_HANDLE_VALUE || file == nullptr) {
    return os::E_FAIL;
  }
  // A truncated payload would only fail much later, when the library is
  // loaded, with a message that blames the file; report it here instead.
  os::DWORD written = 0;
  bool complete = os::WriteFile(file, data, size, &written, nullptr) != 0 && written == size;
  bool closed = os::CloseHandle(file) != 0;
  return complete && closed ? os::S_OK : os::E_FAIL;
}

}  // namespace vt
