#include "install/install_sequence.h"
#include "base/install_log.h"
#include "base/message_box.h"
#include "base/registry_paths.h"
#include "base/string_ids.h"
#include "base/texts.h"
#include "install/brand_scripts.h"
#include "install/browser_settings.h"
#include "install/browser_windows.h"
#include "install/custom_buttons.h"
#include "install/dictionary.h"
#include "install/install_lock.h"
#include "install/temp_resource_file.h"
#include "install/toolbar_files.h"
#include "os/dialogs.h"
#include "os/files.h"
#include "os/process.h"
#include "os/registry.h"
#include "platform/registry.h"

namespace vt {

namespace {

using RegisterFunction = os::HRESULT(OS_WINAPI*)();

os::HKEY SetupRoot(const InstallOptions& options) {
  return options.machineInstall ? os::HKEY_LOCAL_MACHINE : os::HKEY_CURRENT_USER;
}

bool KeyIsDown(int virtualKey) { return (os::GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

bool Copy(const Text& from, const Text& to) {
  return os::CopyFileW(from.c_str(), to.c_str(), 0) != 0;
}

// A key as the log names it.
Text KeyName(os::HKEY root, const Text& key) {
  return (root == os::HKEY_LOCAL_MACHINE ? u"HKLM\\" : u"HKCU\\") + key;
}

// One install at a time: this one waits for another that runs, a bounded
// time, and says in the log what it waited for and how that ended.
bool TakeInstallLock(InstallLock& lock, InstallLog& log) {
  InstallLock::Outcome outcome = lock.Take(kInstallMutexName, 0);
  if (outcome == InstallLock::Outcome::kTimedOut) {
    Text line = u"another install is running: waiting for it to end, at most ";
    line += DecimalText(InstallWaitMilliseconds() / 1000);
    line += u" s";
    log.Write(line);
    outcome = lock.Take(kInstallMutexName, InstallWaitMilliseconds());
  }
  switch (outcome) {
    case InstallLock::Outcome::kTaken:
      log.Done(u"take the install lock", kInstallMutexName);
      return true;
    case InstallLock::Outcome::kTakenOver:
      log.Write(
          u"take the install lock: taken over from an install that ended without "
          u"releasing it, " +
          kInstallMutexName);
      return true;
    case InstallLock::Outcome::kTimedOut:
      break;
  }
  log.Write(
      u"take the install lock: another install still runs, or the lock cannot be "
      u"opened; nothing was installed, " +
      kInstallMutexName);
  return false;
}

}  // namespace

// Tells a calling installer that started us with "/m" whether the install
// ran to its end.
void ReportExeInstall(bool done) {
  RegKey key(os::HKEY_LOCAL_MACHINE, kSetupKey, os::KEY_WRITE);
  key.SetDword(u"ExeInstallSucceeded", done ? 1 : 0);
}

InstallOutcome Install(const InstallRequest& request) {
  const InstallOptions& options = request.options;
  const os::HKEY setupRoot = SetupRoot(options);
  InstallLog log;
  InstallLock lock;
  if (!TakeInstallLock(lock, log)) {
    return InstallOutcome{InstallOutcome::kAlreadyRunning, ids::kAlreadyRunningText};
  }

  // Before anything is written: the marker a calling installer reads, the
  // browser's script errors, its running windows.
  if (options.machineInstall) {
    ReportExeInstall(false);
  }
  ApplyScriptErrorSettings(options.quiet, request.owner);
  if (options.closeBrowserWindows) {
    CloseBrowserWindows();
  }
  log.Done(u"prepare the browser");

  // The toolbar library, under a fresh numbered name in the install folder.
  TempResourceFile library;
  if (!log.Step(u"extract the toolbar library",
                library.Extract(Text(), 210, u"DLL", u"vantorbar.dll") != 0, library.Path())) {
    return InstallOutcome::Failure(ids::kCannotExtract);
  }
  const Text installFolder = GetInstallFolder(u"Vantor");
  DeleteMatchingFiles(installFolder, kToolbarFileBase + u"*.dll", Text(), true);
  const Text libraryPath = VersionedToolbarPath(installFolder);
  if (!log.Step(u"name the toolbar library", !libraryPath.empty(), installFolder)) {
    return InstallOutcome::Failure(ids::kCannotCopy);
  }
  if (!log.Step(u"copy the toolbar library", Copy(library.Path(), libraryPath), libraryPath)) {
    return InstallOutcome::Failure(ids::kCannotCopy);
  }

  // The dictionary, for languages that need one, and its registration.
  Text dictionaryPath;
  bool dictionaryPresent = false;
  if (options.needsDictionary) {
    dictionaryPath = VersionedPathFor(installFolder, u"vantordict.dat");
    if (!log.Step(u"name the dictionary", !dictionaryPath.empty(), installFolder)) {
      return InstallOutcome::Failure(ids::kCannotCopy);
    }
    TempResourceFile dictionary;
    dictionaryPresent = log.Step(u"extract the dictionary",
                                 dictionary.Extract(Text(), 227, u"DAT", u"vantordict.dat") == 1,
                                 dictionary.Path());
    if (dictionaryPresent && !log.Step(u"copy the dictionary",
                                       Copy(dictionary.Path(), dictionaryPath), dictionaryPath)) {
      return InstallOutcome::Failure(ids::kCannotCopy);
    }
  }
  RegisterDictionary(installFolder, dictionaryPath, dictionaryPresent, request.locale);
  log.Done(u"register the dictionary", dictionaryPath);

  // The brand library, when the build has one.
  TempResourceFile brandLibrary;
  const Text brandPath = installFolder + u"brand.dll";
  if (ResourceSize(233, u"DLL") > 0 &&
      brandLibrary.Extract(Text(), 233, u"DLL", u"brand.dll") == 1 &&
      !log.Step(u"copy the brand library", Copy(brandLibrary.Path(), brandPath), brandPath)) {
    return InstallOutcome::Failure(ids::kCannotCopy);
  }

  // The library loaded, by its full path; it stays loaded until the process
  // ends. Ctrl+Alt held down unregisters the previous registration first.
  os::HMODULE module = os::LoadLibraryW(libraryPath.c_str());
  if (!log.Step(u"load the toolbar library", module != nullptr, libraryPath)) {
    return InstallOutcome::Failure(ids::kInvalidFile);
  }
  auto registerServer =
      reinterpret_cast<RegisterFunction>(os::GetProcAddress(module, "DllRegisterServer"));
  if (!log.Step(u"find DllRegisterServer", registerServer != nullptr, libraryPath)) {
    return InstallOutcome::Failure(ids::kCannotLoad);
  }
  if (KeyIsDown(os::VK_CONTROL) && KeyIsDown(os::VK_MENU)) {
    if (auto unregisterServer =
            reinterpret_cast<RegisterFunction>(os::GetProcAddress(module, "DllUnregisterServer"))) {
      unregisterServer();
    }
  }

  // The brand's own registry commands, after stale brand values go.
  DeleteValue(os::HKEY_LOCAL_MACHINE, kBrandingKey, u"brand");
  DeleteValue(os::HKEY_LOCAL_MACHINE, kBarClientRoot, u"brand");
  DeleteValue(os::HKEY_CURRENT_USER, kOptionsKey, u"Vendor");
  DeleteValue(os::HKEY_CURRENT_USER, kBarClientOptionsKey, u"Vendor");
  RunBrandScripts(request.brandScripts);
  log.Done(u"run the brand scripts");

  // The values the library reads while it registers itself.
  WriteDwordValue(setupRoot, kSetupKey, u"IsInstalling", 1);
  WriteDwordValue(setupRoot, kSetupKey, u"EnableSitegrade", options.enableSitegrade);
  WriteDwordValue(setupRoot, kSetupKey, u"InstallerSystemSearch", options.systemSearch);
  WriteDwordValue(setupRoot, kSetupKey, u"EnableUsageStats", options.usageStats);
  const Text brand = BrandId(request.brandScripts);
  if (!brand.empty()) {
    WriteStringValue(setupRoot, kSetupKey, u"TargetBrand", brand, Terminator::kOmitted);
  }
  if (!options.targetHome.empty()) {
    WriteStringValue(setupRoot, kSetupKey, u"TargetHome", options.targetHome, Terminator::kOmitted);
  } else {
    DeleteValue(setupRoot, kSetupKey, u"TargetHome");
  }
  if (options.oem) {
    WriteDwordValue(os::HKEY_LOCAL_MACHINE, kBrandingKey, u"OEM", 1);
  } else {
    DeleteValue(os::HKEY_LOCAL_MACHINE, kBarClientRoot, u"OEM");
    DeleteValue(os::HKEY_LOCAL_MACHINE, kBrandingKey, u"OEM");
  }
  log.Done(u"write the setup values", KeyName(setupRoot, kSetupKey));

  // The registration, and the clean-up around it whatever it said.
  const os::HRESULT registered = registerServer();
  DeleteValue(os::HKEY_CURRENT_USER, kToolbarVersionKey, u"Update");
  if (!brand.empty()) {
    DeleteValue(setupRoot, kSetupKey, u"TargetBrand");
  }
  DeleteValue(setupRoot, kSetupKey, u"IsInstalling");
  log.StepResult(u"register the toolbar library", registered, libraryPath);
  if (os::FAILED(registered)) {
    return InstallOutcome::Failure(ids::kCannotRegister);
  }

  // Browser extensions on, the vendor, the custom search buttons.
  EnableBrowserExtensions();
  const Text vendor = ReadTextResource(u"VENDOR");
  if (!vendor.empty()) {
    WriteStringValue(os::HKEY_CURRENT_USER, kOptionsKey, u"Vendor", vendor, Terminator::kOmitted);
  }
  if (!log.Step(u"install the custom buttons", InstallCustomButtons()) && !options.quiet) {
    ShowMessage(request.owner, ids::kButtonsFailedText, ids::kButtonsFailedCaption,
                os::MB_OK | os::MB_ICONEXCLAMATION);
  }

  // The marker for a calling installer: the install ran to its end.
  if (options.machineInstall) {
    ReportExeInstall(true);
  }
  log.Done(u"finish the install");
  return InstallOutcome::Success();
}

}  // namespace vt
