#include "companion/companion_job.h"

#include <utility>

#include "base/texts.h"
#include "companion/companion_messages.h"
#include "companion/companion_runner.h"
#include "os/files.h"
#include "os/process.h"
#include "os/window.h"
#include "platform/registry.h"

namespace vt {

namespace {

// The flags' key, named without the trailing backslash of the shared paths.
constexpr TextConstant kOfferKey = u"Software\\Vantor\\Vantor Toolbar\\Branding";

os::DWORD ReadFlag(const Text& name) {
  RegKey key(os::HKEY_LOCAL_MACHINE, kOfferKey, os::KEY_READ);
  return key.GetDword(name, 0);
}

void WriteFlag(const Text& name, os::DWORD value) {
  RegKey key(os::HKEY_LOCAL_MACHINE, kOfferKey, os::KEY_WRITE);
  key.SetDword(name, value);
}

}  // namespace

std::shared_ptr<CompanionJob> CompanionJob::Create(InstallerRunner runner) {
  // The constructor is private, so make_shared cannot reach it.
  return std::shared_ptr<CompanionJob>(new CompanionJob(
      runner ? std::move(runner) : InstallerRunner(RunProcessAndWait), CompanionPin()));
}

Text CompanionJob::CompanionPin() {
  Text pin = ReadTextResource(u"COMPANIONSHA256");
  while (!pin.empty() && (pin.back() == u'\n' || pin.back() == u'\r' || pin.back() == u' ')) {
    pin.pop_back();
  }
  if (pin.size() != 64) {
    return Text();
  }
  for (char16_t c : pin) {
    const bool hex =
        (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (!hex) return Text();
  }
  return pin;
}

CompanionJob::CompanionJob(InstallerRunner runner, Text pin)
    : runner_(std::move(runner)), pin_(std::move(pin)) {}

CompanionJob::~CompanionJob() {
  if (worker_ != nullptr) {
    os::CloseHandle(worker_);
  }
}

void CompanionJob::SetNotifyWindow(os::HWND window) {
  LockHeld held(lock_);
  notifyWindow_ = window;
}

bool CompanionJob::EvaluateOffer() {
  LockHeld held(lock_);
  if (offerAvailable_) {
    offerCode_ = kOfferAvailable;
    return true;
  }
  if (offerBlocked_) {
    offerCode_ = kOfferBlocked;
  }
  return false;
}

void CompanionJob::Shutdown() {
  os::HANDLE worker = nullptr;
  {
    LockHeld held(lock_);
    worker = std::exchange(worker_, nullptr);
  }
  if (worker != nullptr) {
    // A worker still running after the wait holds the job itself; what it
    // reports then goes to a window that is gone.
    os::WaitForSingleObject(worker, kShutdownWaitMs);
    os::CloseHandle(worker);
  }
  SaveOfferFlags();
}

void CompanionJob::SaveOfferFlags() {
  os::LONG code = 0;
  bool succeeded = false;
  {
    LockHeld held(lock_);
    code = offerCode_;
    succeeded = succeeded_;
  }
  WriteOfferCode(code);
  WriteSucceeded(succeeded);
  WriteDataReported(false);
}

bool CompanionJob::InstallerStarted() const {
  LockHeld held(lock_);
  return installerStarted_;
}

DownloadFigures CompanionJob::Figures() const {
  LockHeld held(lock_);
  return figures_;
}

os::LONG CompanionJob::OfferCode() const {
  LockHeld held(lock_);
  return offerCode_;
}

void CompanionJob::SetOfferCode(os::LONG code) {
  LockHeld held(lock_);
  offerCode_ = code;
}

void CompanionJob::ReportOffer(bool available, bool blocked) {
  LockHeld held(lock_);
  offerAvailable_ = available;
  offerBlocked_ = blocked;
}

void CompanionJob::ReportProgress(os::LONG percent, const DownloadFigures& figures) {
  {
    LockHeld held(lock_);
    figures_ = figures;
  }
  Post(WM_DOWNLOAD_PROGRESS, percent);
}

void CompanionJob::ReportDownloaded(const Text& installerPath, const Text&) {
  {
    LockHeld held(lock_);
    installerPath_ = installerPath;
  }
  Post(WM_DOWNLOAD_PROGRESS, kDownloadComplete);
}

void CompanionJob::ReportFailed() { Post(WM_DOWNLOAD_PROGRESS, kDownloadFailed); }

void CompanionJob::Post(os::UINT message, os::LPARAM value) const {
  os::HWND window = nullptr;
  {
    LockHeld held(lock_);
    window = notifyWindow_;
  }
  // Before the wizard has a window there is nobody to tell.
  if (window != nullptr) {
    os::PostMessageW(window, message, 0, value);
  }
}

os::LONG CompanionJob::ReadOfferCode() {
  os::DWORD code = ReadFlag(u"KwxOffer");
  // Codes from 13 on were never ours to keep; they read as an available offer.
  return code >= 13 ? kOfferAvailable : static_cast<os::LONG>(code);
}

void CompanionJob::WriteOfferCode(os::LONG code) {
  if (ReadDataReported() && code != ReadOfferCode()) {
    WriteDataReported(false);
  }
  WriteFlag(u"KwxOffer", static_cast<os::DWORD>(code));
}

void CompanionJob::WriteSucceeded(bool flag) { WriteFlag(u"KwxSucceeded", flag ? 1 : 0); }

bool CompanionJob::ReadDataReported() { return ReadFlag(u"KwxDataReported") != 0; }

void CompanionJob::WriteDataReported(bool flag) { WriteFlag(u"KwxDataReported", flag ? 1 : 0); }

}  // namespace vt
