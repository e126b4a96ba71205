#include "install/custom_buttons.h"

#include "base/module.h"
#include "install/protected_folder.h"
#include "os/files.h"
#include "os/resources.h"
#include "platform/files.h"

namespace vt {

namespace {

os::BOOL OS_CALLBACK InstallOneButton(os::HMODULE module, os::LPCWSTR type, os::LPWSTR name,
                                      os::LONG_PTR param) {
  bool* ok = reinterpret_cast<bool*>(param);
  if (ok == nullptr) {
    return 0;
  }
  *ok = InstallCustomButton(module, type, name);
  return *ok ? 1 : 0;
}

}  // namespace

bool InstallCustomButtons() { return InstallCustomButtonsOfType(OwnModule(), u"CUSTOMBUTTON"); }

bool InstallCustomButtonsOfType(os::HMODULE module, os::LPCWSTR type) {
  bool ok = true;
  // Fails when the module has no resource of the type: then ok stays true.
  os::EnumResourceNamesW(module, type, InstallOneButton, reinterpret_cast<os::LONG_PTR>(&ok));
  return ok;
}

bool InstallCustomButton(os::HMODULE module, os::LPCWSTR type, os::LPCWSTR name) {
  // The file is named after the resource; a number names no file.
  if (os::IsIntResource(name)) {
    return false;
  }
  os::DWORD size = 0;
  const os::BYTE* bytes = LoadResourceBytes(module, name, type, &size);
  if (bytes == nullptr || size == 0) {
    return false;
  }
  return WriteBufferToNewFile(CustomButtonPath(name), bytes, size);
}

Text CustomButtonPath(const Text& name) {
  const Text base = GetShellFolderPath(os::CSIDL_COMMON_APPDATA | os::CSIDL_FLAG_CREATE);
  // Without the shared folder the name alone would land in the working
  // folder; an empty path makes the write fail instead.
  if (base.empty()) {
    return Text();
  }
  // Every user may create files in the shared folder, and the toolbar of
  // every user reads the buttons: both levels of ours get a DACL that lets
  // only administrators change them, also when someone made them first.
  // Where that cannot be done no button is written.
  const Text vendor = CombinePath(base, u"Vantor");
  const Text folder = CombinePath(vendor, u"Custom Buttons");
  os::SHCreateDirectory(nullptr, folder.c_str());
  if (!ProtectFolder(vendor) || !ProtectFolder(folder)) {
    return Text();
  }
  return CombinePath(folder, name);
}

}  // namespace vt
