// The companion installer runs on a worker thread with a time limit and
// reports its outcome to the wizard window by a posted message.
#include "companion/companion_runner.h"
#include "companion/companion_job.h"
#include "install/brand_scripts.h"
#include "os/files.h"
#include "os/process.h"
#include "os/windowing.h"
#include "platform/sha256.h"
#include "wizard/messages.h"

namespace vt {

namespace {

// A heap object handed to the worker thread, which owns and destroys it.
class BackgroundTask {
 public:
  virtual ~BackgroundTask() = default;
  virtual os::DWORD Run() = 0;
};

class JobTask : public BackgroundTask {
 public:
  using Operation = os::DWORD (CompanionJob::*)();
  JobTask(CompanionJob* job, Operation operation) : job_(job), operation_(operation) {}
  os::DWORD Run() override { return (job_->*operation_)(); }

 private:
  CompanionJob* job_;
  Operation operation_;
};

unsigned WorkerEntry(void* argument) {
  auto* task = static_cast<BackgroundTask*>(argument);
  os::DWORD result = task->Run();
  delete task;
  return result;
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

void CompanionJob::StartCompanionInstall() {
  offerCode = kOfferInstallerStarted;
  RunInBackground(CompanionArguments(BrandId()), static_cast<os::LONG>(kCompanionTimeoutMs));
}

void CompanionJob::RunInBackground(const Text& arguments, os::LONG timeout) {
  installerArguments = arguments;
  timeoutMs = timeout;
  auto* task = new JobTask(this, &CompanionJob::RunInstallerTask);
  os::HANDLE thread = os::BeginThreadEx(WorkerEntry, task);
  if (thread == nullptr) {
    delete task;
    os::PostMessageW(notifyWindow, WM_COMPANION_DONE, 0, 0);
    return;
  }
  if (workerThread != nullptr) {
    os::CloseHandle(workerThread);
  }
  workerThread = thread;
}

os::DWORD CompanionJob::RunInstallerTask() {
  bool result = false;
  {
    VerifiedFile installer(installerPath, installerSha256);
    if (installer.Verified()) {
      result =
          RunProcessAndWait(installerPath, installerArguments, static_cast<os::DWORD>(timeoutMs));
    }
  }
  succeeded = result;
  os::PostMessageW(notifyWindow, WM_COMPANION_DONE, 0, result ? 1 : 0);
  return 0;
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
