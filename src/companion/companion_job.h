// The companion product's offer, download figures, installer run and outcome
// during one run, and the offer flags saved for the toolbar.
#pragma once

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// Offer codes, as stored in "KwxOffer".
inline constexpr os::LONG kOfferUndecided = 10;
inline constexpr os::LONG kOfferAvailable = 2;
inline constexpr os::LONG kOfferBlocked = 8;
inline constexpr os::LONG kOfferInstallerStarted = 1;

inline constexpr os::DWORD kCompanionTimeoutMs = 300000;
inline constexpr os::DWORD kShutdownWaitMs = 5000;

class CompanionJob {
 public:
  CompanionJob();
  ~CompanionJob();
  CompanionJob(const CompanionJob&) = delete;
  CompanionJob& operator=(const CompanionJob&) = delete;

  // Whether the companion is offered; sets the offer code from the flags.
  bool EvaluateOffer();
  // Stops waiting for the worker (at most 5000 ms) and saves the offer.
  void Shutdown();
  void SaveOfferFlags();

  static os::LONG ReadOfferCode();
  static void WriteOfferCode(os::LONG code);
  static void WriteSucceeded(bool succeeded);
  static bool ReadDataReported();
  static void WriteDataReported(bool reported);

  // Runs the companion's installer on a worker thread (the runner).
  void StartCompanionInstall();
  void RunInBackground(const Text& arguments, os::LONG timeout);
  os::DWORD RunInstallerTask();

  Text productName;
  bool offerBlocked = false;
  bool offerAvailable = false;
  bool stopRequested = false;
  os::HANDLE workerThread = nullptr;
  os::HWND notifyWindow = nullptr;
  Text installerPath;
  // SHA-256 of the complete installer file, in hexadecimal, as the download
  // component computed it when it finished the download. The installer is
  // started only when its file still has this digest.
  Text installerSha256;
  os::LONG totalBytes = 0;
  os::LONG receivedBytes = 0;
  Text installerArguments;
  os::LONG timeoutMs = -1;
  bool succeeded = false;
  os::LONG remainingMs = 0;
  os::LONG offerCode = kOfferUndecided;
};

// The companion installer's command line for a brand.
Text CompanionArguments(const Text& brandId);

}  // namespace vt
