// The companion installer runs on a worker thread with a time limit and
// reports its outcome to the wizard window by a posted message.
#include "companion/companion_runner.h"

#include <memory>

#include "companion/companion_job.h"
#include "companion/companion_messages.h"
#include "install/toolbar_files.h"
#include "os/files.h"
#include "os/process.h"
#include "os/windowing.h"
#include "platform/sha256.h"

namespace vt {

namespace {

// What the worker thread holds: the job, alive for as long as the thread is,
// and copies of what it reads, so that later reports cannot change them.
struct InstallerTask {
  std::shared_ptr<CompanionJob> job;
  Text path;
  Text arguments;
};

unsigned OS_WINAPI WorkerEntry(void* argument) {
  std::unique_ptr<InstallerTask> task(static_cast<InstallerTask*>(argument));
  task->job->RunInstaller(task->path, task->arguments);
  return 0;
}

// The file at path hashes to the expected digest. The file stays open,
// shared for reading only, while the caller starts it, so nobody can swap it
// between the check and the start.
class VerifiedFile {
 public:
  VerifiedFile(const Text& path, const Text& expectedDigest) {
    if (expectedDigest.size() != 64) {
      return;
    }
    file_ = os::CreateFileW(path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, nullptr,
                            os::OPEN_EXISTING, 0, nullptr);
    if (file_ == os::INVALID_HANDLE_VALUE) {
      return;
    }
    Sha256 hash;
    char buffer[65536];
    os::DWORD got = 0;
    while (os::ReadFile(file_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      hash.Update(buffer, got);
    }
    verified_ = EqualsIgnoreCase(HexDigest(hash.Finish()), expectedDigest);
  }
  ~VerifiedFile() {
    if (file_ != os::INVALID_HANDLE_VALUE) {
      os::CloseHandle(file_);
    }
  }
  VerifiedFile(const VerifiedFile&) = delete;
  VerifiedFile& operator=(const VerifiedFile&) = delete;
  bool Verified() const { return verified_; }

 private:
  os::HANDLE file_ = os::INVALID_HANDLE_VALUE;
  bool verified_ = false;
};

// The toolbar's install folder, below the program-files folder.
constexpr char16_t kInstallSubfolder[] = u"Vantor";

// The installer's bytes, copied from the downloaded file's open handle into
// the install folder, which only administrators may change, under a name
// of our own, created new and shared with nobody while it is written; then
// held as a VerifiedFile, shared for reading only, until it has run. The
// download's folder is the user's (or the component's) to change, and a
// file run from there could be swapped, or find libraries planted beside it.
class ProtectedCopy {
 public:
  ProtectedCopy(const Text& download, const Text& pin)
      : path_(GetInstallFolder(kInstallSubfolder) + u"VantorDesktopSetup.exe") {
    if (pin.size() != 64 || !Copy(download)) {
      return;
    }
    copied_ = true;
    verified_ = std::make_unique<VerifiedFile>(path_, pin);
  }
  ~ProtectedCopy() {
    verified_.reset();
    if (copied_) {
      os::DeleteFileW(path_.c_str());
    }
  }
  ProtectedCopy(const ProtectedCopy&) = delete;
  ProtectedCopy& operator=(const ProtectedCopy&) = delete;

  bool Verified() const { return verified_ != nullptr && verified_->Verified(); }
  const Text& Path() const { return path_; }

 private:
  bool Copy(const Text& download) {
    os::HANDLE source = os::CreateFileW(download.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ,
                                        nullptr, os::OPEN_EXISTING, 0, nullptr);
    if (source == os::INVALID_HANDLE_VALUE) {
      return false;
    }
    // A copy an earlier run left (it was killed while its installer ran).
    os::DeleteFileW(path_.c_str());
    os::HANDLE target = os::CreateFileW(path_.c_str(), os::GENERIC_WRITE, 0, nullptr,
                                        os::CREATE_NEW, os::FILE_ATTRIBUTE_NORMAL, nullptr);
    bool whole = target != os::INVALID_HANDLE_VALUE;
    char buffer[65536];
    os::DWORD got = 0;
    while (whole && os::ReadFile(source, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      os::DWORD written = 0;
      whole = os::WriteFile(target, buffer, got, &written, nullptr) && written == got;
    }
    os::CloseHandle(source);
    if (target == os::INVALID_HANDLE_VALUE) {
      return false;
    }
    os::CloseHandle(target);
    if (!whole) {
      os::DeleteFileW(path_.c_str());
    }
    return whole;
  }

  Text path_;
  bool copied_ = false;
  std::unique_ptr<VerifiedFile> verified_;
};

}  // namespace

Text CompanionArguments(const Text& brandId) {
  return u"-bundle \"" + brandId + u"\" -silent /errloc \"Software\\Vantor\\KWXInstallErr\"";
}

bool CompanionJob::StartInstaller(const Text& arguments) {
  LockHeld held(lock_);
  if (installerStarted_) {
    return false;
  }
  installerStarted_ = true;
  offerCode_ = kOfferInstallerStarted;
  auto* task = new InstallerTask{shared_from_this(), installerPath_, arguments};
  worker_ = os::BeginThreadEx(WorkerEntry, task);
  if (worker_ == nullptr) {
    delete task;
    os::PostMessageW(notifyWindow_, WM_COMPANION_DONE, 0, 0);
  }
  return true;
}

void CompanionJob::RunInstaller(const Text& path, const Text& arguments) {
  bool result = false;
  {
    ProtectedCopy installer(path, pin_);
    if (installer.Verified()) {
      result = runner_(installer.Path(), arguments, kCompanionTimeoutMs);
    }
  }
  {
    LockHeld held(lock_);
    succeeded_ = result;
  }
  Post(WM_COMPANION_DONE, result ? 1 : 0);
}

bool RunProcessAndWait(const Text& path, const Text& arguments, os::DWORD timeout) {
  os::HCURSOR previous = nullptr;
  bool restore = false;
  if (os::HCURSOR wait = os::LoadCursorW(nullptr, os::IDC_WAIT)) {
    previous = os::SetCursor(wait);
    restore = true;
  }
  Text commandLine = arguments;
  // The installer's own folder is its working folder, not whatever folder
  // the wizard was started in.
  const Text folder = path.substr(0, path.rfind(u'\\') + 1);
  os::STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  os::PROCESS_INFORMATION process{};
  bool result = false;
  if (os::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, 0, 0, nullptr,
                         folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    if (os::WaitForSingleObject(process.hProcess, timeout) == os::WAIT_OBJECT_0) {
      os::DWORD exitCode = 1;
      result = os::GetExitCodeProcess(process.hProcess, &exitCode) && exitCode == 0;
    } else {
      os::TerminateProcess(process.hProcess, 1);
    }
    os::CloseHandle(process.hThread);
    os::CloseHandle(process.hProcess);
  }
  if (restore) {
    os::SetCursor(previous);
  }
  return result;
}

}  // namespace vt
