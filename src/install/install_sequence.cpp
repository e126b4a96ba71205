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
#include "install/staged_payload.h"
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

// A payload written into the install folder under its private name, and the
// log's line about it. False when the install must stop: with the text for a
// folder that would not take the file (7607, as for any file the install
// could not place), else for a payload that could not be extracted (7606).
bool WritePayload(InstallLog& log, const char16_t* step, StagedPayload& payload, const Text& folder,
                  os::WORD id, const Text& type, os::UINT* failureText) {
  const Staging staged = payload.Write(folder, id, type);
  log.Step(step, staged == Staging::kWritten, payload.Path().empty() ? folder : payload.Path());
  *failureText = staged == Staging::kNotCreated ? ids::kCannotCopy : ids::kCannotExtract;
  return staged == Staging::kWritten;
}

// A key as the log names it.
Text KeyName(os::HKEY root, const Text& key) {
  return (root == os::HKEY_LOCAL_MACHINE ? u"HKLM\\" : u"HKCU\\") + key;
}

// What the log says of the lock's object.
Text LockLine(const Text& what, const InstallLock& lock) {
  return u"take the install lock: " + what + u", " + lock.Name();
}

// The reason the lock cannot be had, for the log line of a run that ends.
Text RefusalText(InstallLock::Outcome outcome, const InstallLock& lock) {
  const Text error = u" (error " + DecimalText(lock.Error()) + u")";
  switch (outcome) {
    case InstallLock::Outcome::kOtherKind:
      return u"the name is held by another kind of object, not this program's mutex" + error;
    case InstallLock::Outcome::kForeign:
      return u"a mutex of that name that this program did not make (its owner or access is "
             u"another user's)" +
             error;
    default:
      return u"the lock cannot be made or opened" + error;
  }
}

// One install at a time: this one waits for another that runs, a bounded
// time, and says in the log what it waited for and how that ended. A name
// that nobody we trust can hold ends it at once. False when the install may
// not go on.
bool TakeInstallLock(InstallLock& lock, InstallLog& log, const InstallLock::WaitFunction& wait) {
  InstallLock::Outcome outcome = lock.Take(kInstallMutexName, 0, wait);
  if (lock.NamespaceMissing() != 0) {
    log.Write(u"install lock: no private namespace on this system (error " +
              DecimalText(lock.NamespaceMissing()) +
              u"), so a named mutex that only administrators and SYSTEM may take");
  }
  if (outcome == InstallLock::Outcome::kTimedOut) {
    Text line = u"another install is running: waiting for it to end, at most ";
    line += DecimalText(InstallWaitMilliseconds() / 1000);
    line += u" s";
    log.Write(line);
    outcome = lock.Take(kInstallMutexName, InstallWaitMilliseconds(), wait);
  }
  switch (outcome) {
    case InstallLock::Outcome::kTaken:
      log.Done(u"take the install lock", lock.Name());
      return true;
    case InstallLock::Outcome::kTakenOver:
      log.Write(LockLine(u"taken over from an install that ended without releasing it", lock));
      return true;
    case InstallLock::Outcome::kNotAdministrator:
      // Only administrators may hold the lock; the install's own steps then
      // meet what such a user may not change.
      log.Write(u"take the install lock: not an administrator, so the install runs without it");
      return true;
    case InstallLock::Outcome::kTimedOut:
      log.Write(LockLine(u"another install still runs; nothing was installed", lock));
      return false;
    default:
      log.Write(LockLine(RefusalText(outcome, lock) + u"; nothing was installed", lock));
      return false;
  }
}

}  // namespace

// Tells a calling installer that started us with "/m" whether the install
// ran to its end.
void ReportExeInstall(bool done) {
  RegKey key(os::HKEY_LOCAL_MACHINE, kSetupKey, os::KEY_WRITE);
  key.SetDword(u"ExeInstallSucceeded", done ? 1 : 0);
}

namespace {

// The steps, in order, once the lock is held. The boxes they would show are
// left to the caller, which shows them once the lock is let go.
InstallOutcome InstallSteps(const InstallRequest& request, bool turnOffScriptErrors,
                            InstallLog& log, bool* buttonsFailed) {
  const InstallOptions& options = request.options;
  const os::HKEY setupRoot = SetupRoot(options);

  // Before anything is written: the marker a calling installer reads, the
  // browser's script errors, its running windows.
  if (options.machineInstall) {
    ReportExeInstall(false);
  }
  if (turnOffScriptErrors) {
    DisableScriptErrors();
  }
  if (options.closeBrowserWindows) {
    CloseBrowserWindows();
  }
  log.Done(u"prepare the browser");

  // The toolbar library, written into the install folder under a name of its
  // own and then renamed to a fresh numbered name. Nothing is staged in a
  // folder that others may write: see install/staged_payload.h.
  const Text installFolder = GetInstallFolder(u"Vantor");
  DeleteMatchingFiles(installFolder, kStagedFilePrefix + u"*.tmp", Text(), true);
  os::UINT failureText = 0;
  StagedPayload library;
  if (!WritePayload(log, u"extract the toolbar library", library, installFolder, 210, u"DLL",
                    &failureText)) {
    return InstallOutcome::Failure(failureText);
  }
  DeleteMatchingFiles(installFolder, kToolbarFileBase + u"*.dll", Text(), true);
  const Text libraryPath = VersionedToolbarPath(installFolder);
  if (!log.Step(u"name the toolbar library", !libraryPath.empty(), installFolder)) {
    return InstallOutcome::Failure(ids::kCannotCopy);
  }
  if (!log.Step(u"place the toolbar library", library.Place(libraryPath), libraryPath)) {
    return InstallOutcome::Failure(ids::kCannotCopy);
  }
  // What is loaded is what the build made: the library's digest, checked on
  // a handle that keeps it from changing until it is loaded. A library that
  // differs is treated as one that could not be extracted.
  DigestCheck libraryCheck(libraryPath, 210);
  if (!log.Step(u"check the toolbar library's SHA-256 against the build's", libraryCheck.Matches(),
                libraryPath)) {
    libraryCheck.Release();
    os::DeleteFileW(libraryPath.c_str());
    return InstallOutcome::Failure(ids::kCannotExtract);
  }

  // The dictionary, for languages that need one, and its registration.
  Text dictionaryPath;
  bool dictionaryPresent = false;
  if (options.needsDictionary) {
    StagedPayload dictionary;
    dictionaryPresent = WritePayload(log, u"extract the dictionary", dictionary, installFolder, 227,
                                     u"DAT", &failureText);
    dictionaryPath = VersionedPathFor(installFolder, u"vantordict.dat");
    if (!log.Step(u"name the dictionary", !dictionaryPath.empty(), installFolder)) {
      return InstallOutcome::Failure(ids::kCannotCopy);
    }
    if (dictionaryPresent &&
        !log.Step(u"place the dictionary", dictionary.Place(dictionaryPath), dictionaryPath)) {
      return InstallOutcome::Failure(ids::kCannotCopy);
    }
  }
  RegisterDictionary(installFolder, dictionaryPath, dictionaryPresent, request.locale);
  log.Done(u"register the dictionary", dictionaryPath);

  // The brand library, when the build has one.
  const Text brandPath = installFolder + u"brand.dll";
  if (ResourceSize(233, u"DLL") > 0) {
    StagedPayload brandLibrary;
    if (brandLibrary.Write(installFolder, 233, u"DLL") == Staging::kWritten &&
        !log.Step(u"place the brand library", brandLibrary.Place(brandPath), brandPath)) {
      return InstallOutcome::Failure(ids::kCannotCopy);
    }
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
  *buttonsFailed = !log.Step(u"install the custom buttons", InstallCustomButtons());

  // The marker for a calling installer: the install ran to its end.
  if (options.machineInstall) {
    ReportExeInstall(true);
  }
  log.Done(u"finish the install");
  return InstallOutcome::Success();
}

}  // namespace

InstallOutcome Install(const InstallRequest& request) {
  InstallLog log(request.logFolder.empty() ? InstallLog::FolderFor(false) : request.logFolder);
  // The questions come before the lock: a box left open on the screen never
  // keeps another install (a deployment's "/q /m") waiting.
  const bool turnOffScriptErrors = ScriptErrorsToTurnOff(request.options.quiet, request.owner);
  bool buttonsFailed = false;
  InstallOutcome outcome;
  {
    InstallLock lock;
    if (!TakeInstallLock(lock, log, request.waitForLock)) {
      return InstallOutcome{InstallOutcome::kAlreadyRunning, ids::kAlreadyRunningText};
    }
    outcome = InstallSteps(request, turnOffScriptErrors, log, &buttonsFailed);
  }
  if (buttonsFailed && !request.options.quiet) {
    ShowMessage(request.owner, ids::kButtonsFailedText, ids::kButtonsFailedCaption,
                os::MB_OK | os::MB_ICONEXCLAMATION);
  }
  return outcome;
}

}  // namespace vt
