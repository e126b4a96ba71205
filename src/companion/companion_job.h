// The companion product's offer, download figures, installer run and outcome
// during one run, and the offer flags saved for the toolbar.
//
// Threads: the wizard's thread creates the job and hands it to the download
// component, which reports from any thread through the Report* calls; the
// job starts at most one worker thread, which runs the companion's installer
// and reports its outcome. Every field is guarded by the job's lock, and
// every report to the wizard is a posted message. Each thread holds the job
// by a shared pointer, so the job outlives the last thread that can touch it,
// also when the wizard stops waiting for the worker or ends during a download.
#pragma once

#include <functional>
#include <memory>

#include "os/types.h"
#include "os/window.h"
#include "platform/lock.h"
#include "platform/text.h"

namespace vt {

// Offer codes, as stored in "KwxOffer".
inline constexpr os::LONG kOfferUndecided = 10;
inline constexpr os::LONG kOfferAvailable = 2;
inline constexpr os::LONG kOfferBlocked = 8;
inline constexpr os::LONG kOfferInstallerStarted = 1;

inline constexpr os::DWORD kCompanionTimeoutMs = 300000;
inline constexpr os::DWORD kShutdownWaitMs = 5000;

// Runs the companion's installer file with its arguments and a time limit,
// in the file's own folder; true when it exited with code 0.
using InstallerRunner =
    std::function<bool(const Text& path, const Text& arguments, os::DWORD timeoutMs)>;

// The download's figures as the component last reported them.
struct DownloadFigures {
  os::LONG totalBytes = 0;
  os::LONG receivedBytes = 0;
  os::LONG remainingMs = 0;
};

class CompanionJob : public std::enable_shared_from_this<CompanionJob> {
 public:
  // The runner is the system's process start and wait unless a test hands
  // in another. The installer runs only when its bytes have the SHA-256
  // the build pinned (CompanionPin), whatever the download component says.
  static std::shared_ptr<CompanionJob> Create(InstallerRunner runner = {});
  // The build's pin: the named text "COMPANIONSHA256" of the build profile,
  // 64 hexadecimal digits; empty when the build names none, and then no
  // installer ever runs.
  static Text CompanionPin();
  ~CompanionJob();
  CompanionJob(const CompanionJob&) = delete;
  CompanionJob& operator=(const CompanionJob&) = delete;

  // The wizard's side.

  // Where the job's messages go; set before the component starts.
  void SetNotifyWindow(os::HWND window);
  // Whether the companion is offered; sets the offer code from the
  // component's answer.
  bool EvaluateOffer();
  // Starts the companion's installer on a worker thread with the brand's
  // arguments, unless one has been started before: a job runs one installer
  // in its life. False when nothing was started.
  bool StartInstaller(const Text& arguments);
  // Waits (at most kShutdownWaitMs) for the worker, then saves the offer.
  void Shutdown();
  void SaveOfferFlags();
  // An installer has been started in this job's life.
  bool InstallerStarted() const;
  DownloadFigures Figures() const;
  os::LONG OfferCode() const;
  void SetOfferCode(os::LONG code);

  // The download component's side, from any thread.

  // The offer's state; reported before the wizard's second page loads.
  void ReportOffer(bool available, bool blocked);
  // A percentage from 1 on with its figures, posted to the wizard.
  void ReportProgress(os::LONG percent, const DownloadFigures& figures);
  // The installer is downloaded: its file and the SHA-256 of the complete
  // file in hexadecimal, as the component reckons it. That digest is not
  // trusted (the component fetched the file over http and reports from the
  // same data): the installer is started only when its bytes have the
  // build's pin.
  void ReportDownloaded(const Text& installerPath, const Text& sha256);
  void ReportFailed();

  // The worker's side: copies the file into the install folder, which only
  // administrators may change, checks the copy's bytes against the build's
  // pin, runs the copy there, keeps the outcome and reports it to the wizard.
  void RunInstaller(const Text& path, const Text& arguments);

  // The offer flags of the registry.
  static os::LONG ReadOfferCode();
  static void WriteOfferCode(os::LONG code);
  static void WriteSucceeded(bool succeeded);
  static bool ReadDataReported();
  static void WriteDataReported(bool reported);

 private:
  CompanionJob(InstallerRunner runner, Text pin);
  void Post(os::UINT message, os::LPARAM value) const;

  const InstallerRunner runner_;
  const Text pin_;
  mutable Lock lock_;
  os::HWND notifyWindow_ = nullptr;
  bool offerAvailable_ = false;
  bool offerBlocked_ = false;
  os::LONG offerCode_ = kOfferUndecided;
  DownloadFigures figures_;
  Text installerPath_;
  bool installerStarted_ = false;
  os::HANDLE worker_ = nullptr;
  bool succeeded_ = false;
};

// The companion installer's command line for a brand.
Text CompanionArguments(const Text& brandId);

}  // namespace vt
