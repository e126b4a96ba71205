// A stand-in for the companion download component, linked only into the
// test program "setup-companion". It decides the offer and "downloads" by
// posting progress, all as the environment tells it:
//   VANTOR_TEST_OFFER      available | blocked | both | none (default none)
//   VANTOR_TEST_INSTALLER  Windows path of the companion installer to run
//   VANTOR_TEST_PROGRESS   comma-separated progress values to post, e.g.
//                          "10,60,100,-2" (-2 complete, -3 failed)
//   VANTOR_TEST_STEP_MS    pause before each value (default 200)
//   VANTOR_TEST_TOTAL      download size in bytes (default 1500000)
//   VANTOR_TEST_DIGEST     the digest to report instead of the file's own
//                          (to play a file that changed after its download)
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "companion/companion_job.h"
#include "companion/companion_messages.h"
#include "companion/download_component.h"
#include "os/files.h"
#include "os/process.h"
#include "platform/sha256.h"

namespace vt::test {
namespace {

std::string Env(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

Text Wide(const std::string& text) { return Text(text.begin(), text.end()); }

Text FileDigest(const Text& path) {
  os::HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, nullptr,
                                    os::OPEN_EXISTING, 0, nullptr);
  if (file == os::INVALID_HANDLE_VALUE) {
    return Text();
  }
  Sha256 hash;
  char buffer[65536];
  os::DWORD got = 0;
  while (os::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    hash.Update(buffer, got);
  }
  os::CloseHandle(file);
  return HexDigest(hash.Finish());
}

class ScriptedDownload : public DownloadComponent {
 public:
  void Start(std::shared_ptr<CompanionJob> job) override {
    const std::string offer = Env("VANTOR_TEST_OFFER", "none");
    job->ReportOffer(offer == "available" || offer == "both",
                     offer == "blocked" || offer == "both");
    const std::string progress = Env("VANTOR_TEST_PROGRESS");
    if (progress.empty()) {
      return;
    }
    const int stepMs = std::atoi(Env("VANTOR_TEST_STEP_MS", "200").c_str());
    const long total = std::atol(Env("VANTOR_TEST_TOTAL", "1500000").c_str());
    const Text installer = Wide(Env("VANTOR_TEST_INSTALLER"));
    const std::string digest = Env("VANTOR_TEST_DIGEST");
    // The thread holds the job for as long as it runs, which may be longer
    // than the wizard.
    struct Script {
      std::shared_ptr<CompanionJob> job;
      std::string progress;
      int stepMs;
      long total;
      Text installer;
      std::string digest;
    };
    os::HANDLE thread = os::BeginThreadEx(
        [](void* argument) OS_WINAPI -> unsigned {
          std::unique_ptr<Script> script(static_cast<Script*>(argument));
          CompanionJob& job = *script->job;
          std::stringstream values(script->progress);
          std::string item;
          while (std::getline(values, item, ',')) {
            std::this_thread::sleep_for(std::chrono::milliseconds(script->stepMs));
            const long value = std::atol(item.c_str());
            if (value == kDownloadComplete) {
              job.ReportDownloaded(script->installer, script->digest.empty()
                                                          ? FileDigest(script->installer)
                                                          : Wide(script->digest));
            } else if (value == kDownloadFailed) {
              job.ReportFailed();
            } else {
              // Without a percentage the figures stay as they were.
              DownloadFigures figures = job.Figures();
              if (value >= 1) {
                figures = DownloadFigures{static_cast<os::LONG>(script->total),
                                          static_cast<os::LONG>(script->total * value / 100),
                                          static_cast<os::LONG>((100 - value) * 1000)};
              }
              job.ReportProgress(static_cast<os::LONG>(value), figures);
            }
          }
          return 0;
        },
        new Script{job, progress, stepMs, total, installer, digest});
    if (thread != nullptr) {
      os::CloseHandle(thread);
    }
  }
};

ScriptedDownload download;
const bool installed = [] {
  InstallDownloadComponent(&download);
  return true;
}();

}  // namespace
}  // namespace vt::test
