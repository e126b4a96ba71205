// The companion installer runs on a worker thread with a time limit and
// reports its outcome to the wizard window by a posted message.
#include "companion/companion_runner.h"

#include <memory>

#include "companion/companion_job.h"
#include "companion/companion_messages.h"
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
  Text sha256;
  Text arguments;
};

unsigned OS_WINAPI WorkerEntry(void* argument) {
  std::unique_ptr<InstallerTask> task(static_cast<InstallerTask*>(argument));
  task->job->RunInstaller(task->path, task->sha256, task->arguments);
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
  auto* task = new InstallerTask{shared_from_this(), installerPath_, installerSha256_, arguments};
  worker_ = os::BeginThreadEx(WorkerEntry, task);
  if (worker_ == nullptr) {
    delete task;
    os::PostMessageW(notifyWindow_, WM_COMPANION_DONE, 0, 0);
  }
  return true;
}

void CompanionJob::RunInstaller(const Text& path, const Text& sha256, const Text& arguments) {
  bool result = false;
  {
    VerifiedFile installer(path, sha256);
    if (installer.Verified()) {
      result = runner_(path, arguments, kCompanionTimeoutMs);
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
  os::STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  os::PROCESS_INFORMATION process{};
  bool result = false;
  if (os::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                         &startup, &process)) {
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
