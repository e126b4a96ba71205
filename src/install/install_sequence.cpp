// The install sequence: every step in its fixed order, on the calling
// thread, ending at the first failure that matters.

#include "install/install_sequence.h"
#include "app/installer.h"
#include "app/message_box.h"
#include "app/registry_paths.h"
#include "app/string_ids.h"
#include "app/texts.h"
#include "install/brand_scripts.h"
#include "install/browser_settings.h"
#include "install/browser_windows.h"
#include "install/custom_buttons.h"
#include "install/dictionary.h"
#include "install/temp_resource_file.h"
#include "install/toolbar_files.h"
#include "os/dialogs.h"
#include "os/files.h"
#include "os/process.h"
#include "os/registry.h"
#include "platform/registry.h"

namespace vt {

namespace {

using RegisterFunction = os::HRESULT (*)();

os::HKEY SetupRoot(const InstallOptions& options) {
  return options.machineInstall ? os::HKEY_LOCAL_MACHINE : os::HKEY_CURRENT_USER;
}

void WriteDword(os::HKEY root, const Text& key, const Text& name, os::DWORD value) {
  os::SHSetValueW(root, key.c_str(), name.c_str(), os::REG_DWORD, &value, sizeof value);
}

bool KeyIsDown(int virtualKey) { return (os::GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

bool Copy(const Text& from, const Text& to) {
  return os::CopyFileW(from.c_str(), to.c_str(), 0) != 0;
}

}  // namespace

// Tells a calling installer that started us with "/m" whether the install
// ran to its end.
void ReportExeInstall(bool done) {
  RegKey key(os::HKEY_LOCAL_MACHINE, kSetupKey, os::KEY_WRITE);
  key.SetDword(u"ExeInstallSucceeded", done ? 1 : 0);
  key.Close();
}

os::HRESULT Installer::Install() {
  auto fail = [this](os::UINT messageId) {
    errorText = LoadText(messageId);
    return os::E_FAIL;
  };
  const os::HKEY setupRoot = SetupRoot(options);

  // 1-3: the marker, the browser's script errors, its running windows.
  if (options.machineInstall) {
    ReportExeInstall(false);
  }
  ApplyScriptErrorSettings(*this);
  if (options.closeBrowserWindows) {
    CloseBrowserWindows();
  }

  // 4-8: the toolbar library under a fresh numbered name.
  TempResourceFile library;
  if (library.Extract(Text(), 210, u"DLL", u"vantorbar.dll") == 0) {
    return fail(ids::kCannotExtract);
  }
  const Text installFolder = GetInstallFolder(u"Vantor");
  DeleteMatchingFiles(installFolder, kToolbarFileBase + u"*.dll", Text(), true);
  const Text libraryPath = VersionedToolbarPath(installFolder);
  if (libraryPath.empty()) {
    return os::E_FAIL;
  }
  if (!Copy(library.Path(), libraryPath)) {
    return fail(ids::kCannotCopy);
  }

  // 9-10: the dictionary, for languages that need one, and its registration.
  Text dictionaryPath;
  bool dictionaryPresent = false;
  if (options.needsDictionary) {
    dictionaryPath = VersionedPathFor(installFolder, u"vantordict.dat");
    if (dictionaryPath.empty()) {
      return os::E_FAIL;
    }
    TempResourceFile dictionary;
    dictionaryPresent = dictionary.Extract(Text(), 227, u"DAT", u"vantordict.dat") == 1;
    if (dictionaryPresent && !Copy(dictionary.Path(), dictionaryPath)) {
      return fail(ids::kCannotCopy);
    }
  }
  RegisterDictionary(installFolder, dictionaryPath, dictionaryPresent);

  // 11: the brand library, when the build has one.
  TempResourceFile brandLibrary;
  if (ResourceSize(233, u"DLL") > 0 &&
      brandLibrary.Extract(Text(), 233, u"DLL", u"brand.dll") == 1 &&
      !Copy(brandLibrary.Path(), installFolder + u"brand.dll")) {
    return fail(ids::kCannotCopy);
  }

  // 12-14: load the library; it stays loaded until the process ends.
  os::HMODULE module = os::LoadLibraryW(libraryPath.c_str());
  if (module == nullptr) {
    return fail(ids::kInvalidFile);
  }
  auto registerServer =
      reinterpret_cast<RegisterFunction>(os::GetProcAddress(module, "DllRegisterServer"));
  if (registerServer == nullptr) {
    return fail(ids::kCannotLoad);
  }
  if (KeyIsDown(os::VK_CONTROL) && KeyIsDown(os::VK_MENU)) {
    if (auto unregisterServer =
            reinterpret_cast<RegisterFunction>(os::GetProcAddress(module, "DllUnregisterServer"))) {
      unregisterServer();
    }
  }

  // 15-16: the brand's own registry commands, after stale brand values go.
  DeleteValue(os::HKEY_LOCAL_MACHINE, kBrandingKey, u"brand");
  DeleteValue(os::HKEY_LOCAL_MACHINE, kBarClientRoot, u"brand");
  DeleteValue(os::HKEY_CURRENT_USER, kOptionsKey, u"Vendor");
  DeleteValue(os::HKEY_CURRENT_USER, kBarClientOptionsKey, u"Vendor");
  RunBrandScripts(brandScripts);

  // 17-18: the values the library reads while it registers itself.
  WriteDword(setupRoot, kSetupKey, u"IsInstalling", 1);
  WriteDword(setupRoot, kSetupKey, u"EnableSitegrade", options.enableSitegrade);
  WriteDword(setupRoot, kSetupKey, u"InstallerSystemSearch", options.systemSearch);
  WriteDword(setupRoot, kSetupKey, u"EnableUsageStats", options.usageStats);
  const Text brand = BrandId();
  if (!brand.empty()) {
    WriteStringValue(setupRoot, kSetupKey, u"TargetBrand", brand);
  }
  if (!options.targetHome.empty()) {
    WriteStringValue(setupRoot, kSetupKey, u"TargetHome", options.targetHome);
  } else {
    DeleteValue(setupRoot, kSetupKey, u"TargetHome");
  }
  if (options.oem) {
    WriteDword(os::HKEY_LOCAL_MACHINE, kBrandingKey, u"OEM", 1);
  } else {
    DeleteValue(os::HKEY_LOCAL_MACHINE, kBarClientRoot, u"OEM");
    DeleteValue(os::HKEY_LOCAL_MACHINE, kBrandingKey, u"OEM");
  }

  // 19-21: the registration, and the clean-up around it whatever it said.
  const os::HRESULT registered = registerServer();
  DeleteValue(os::HKEY_CURRENT_USER, kToolbarVersionKey, u"Update");
  if (!brand.empty()) {
    DeleteValue(setupRoot, kSetupKey, u"TargetBrand");
  }
  DeleteValue(setupRoot, kSetupKey, u"IsInstalling");
  if (os::FAILED(registered)) {
    return fail(ids::kCannotRegister);
  }

  // 22-24: browser extensions, the vendor, the custom search buttons.
  EnableBrowserExtensions();
  const Text vendor = ReadTextResource(u"VENDOR");
  if (!vendor.empty()) {
    WriteStringValue(os::HKEY_CURRENT_USER, kOptionsKey, u"Vendor", vendor);
  }
  if (!InstallCustomButtons() && !options.quiet) {
    ShowMessage(hostWindow, ids::kButtonsFailedText, ids::kButtonsFailedCaption,
                os::MB_OK | os::MB_ICONEXCLAMATION);
  }

  // 25-26.
  if (options.machineInstall) {
    ReportExeInstall(true);
  }
  return os::S_OK;
}

}  // namespace vt
