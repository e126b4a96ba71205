// The companion job's contract: one installer in a job's life whatever order
// the download's messages come in, and a job that outlives every thread that
// reports to it. The ThreadSanitizer configuration runs these too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "companion/companion_job.h"
#include "companion/companion_messages.h"
#include "install/toolbar_files.h"
#include "os/files.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/sha256.h"
#include "support/fake_browser.h"
#include "support/scratch.h"
#include "support/scripted_wizard.h"
#include "support/text.h"
#include "wizard/browser_primitives.h"

namespace vt {
namespace {

using namespace std::chrono_literals;

// Stands in for the companion's installer: counts its runs and, when asked
// to, holds each run until released.
class CountingRunner {
 public:
  explicit CountingRunner(bool hold = false) : hold_(hold) {}

  InstallerRunner Runner() {
    return [this](const Text& path, const Text&, os::DWORD) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        path_ = path;
        bytes_ = FileText(path);
      }
      runs_.fetch_add(1);
      std::unique_lock<std::mutex> lock(mutex_);
      released_.wait(lock, [this] { return !hold_; });
      return true;
    };
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hold_ = false;
    }
    released_.notify_all();
  }
  int Runs() const { return runs_.load(); }
  // The file the last run was given, and its bytes then.
  Text Path() {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
  }
  std::string Bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }

  static std::string FileText(const Text& path) {
    os::HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, nullptr,
                                      os::OPEN_EXISTING, 0, nullptr);
    std::string text;
    if (file == os::INVALID_HANDLE_VALUE) {
      return text;
    }
    char buffer[256];
    os::DWORD got = 0;
    while (os::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      text.append(buffer, got);
    }
    os::CloseHandle(file);
    return text;
  }

 private:
  Text path_;
  std::string bytes_;
  std::atomic<int> runs_{0};
  std::mutex mutex_;
  std::condition_variable released_;
  bool hold_;
};

// The installer's bytes the unit tests' build pins (the profile's
// COMPANIONSHA256 is their SHA-256).
const std::string kPinnedBytes("the companion's installer", sizeof "the companion's installer");

// A downloaded installer in the scratch folder, and the digest the download
// component works out from its bytes.
struct Download {
  explicit Download(const test::Scratch& scratch, const std::string& bytes = kPinnedBytes)
      : path(scratch.Folder() + u"\\companion.exe") {
    WriteBufferToNewFile(path, bytes.data(), static_cast<os::DWORD>(bytes.size()));
    Sha256 hash;
    hash.Update(bytes.data(), bytes.size());
    sha256 = HexDigest(hash.Finish());
  }
  Text path;
  Text sha256;
};

class CompanionFlow : public ::testing::Test {
 protected:
  CompanionFlow()
      : job(CompanionJob::Create(runner.Runner())),
        wizard(InstallOutcome::Success(), job),
        download(scratch) {
    wizard.frame.browser = &browser;
    wizard.pages.companionOffered = true;
    wizard.pages.installCompanion = true;
  }
  ~CompanionFlow() override { job->Shutdown(); }

  // Plays the control: each navigation the wizard asked for is offered to
  // BeforeNavigate2 and, unless cancelled, becomes the shown document.
  void FollowNavigations() {
    while (followed < browser.navigations.size()) {
      const Text url = browser.navigations[followed++];
      bool cancel = false;
      wizard.BeforeNavigate2(url.c_str(), &cancel);
      if (!cancel) {
        browser.location = url;
        wizard.DocumentComplete(url.c_str());
      }
    }
  }
  void Show(const Text& page) {
    browser.navigations.push_back(ResourceUrl(page));
    FollowNavigations();
  }
  void DownloadComplete() {
    job->ReportDownloaded(download.path, download.sha256);
    wizard.OnDownloadProgress(kDownloadComplete);
    FollowNavigations();
  }
  // The installer runs on the job's worker; its end is seen by Shutdown.
  int InstallersRun() {
    job->Shutdown();
    return runner.Runs();
  }

  test::Scratch scratch;
  CountingRunner runner;
  std::shared_ptr<CompanionJob> job;
  test::ScriptedWizard wizard;
  test::FakeBrowser browser;
  Download download;
  std::size_t followed = 0;
};

TEST_F(CompanionFlow, CompleteDuringTheInstallStartsOneInstaller) {
  Show(u"/vtinstall3.htm");
  job->ReportDownloaded(download.path, download.sha256);
  // Handled inside one of the install's boxes, while page 3 still shows.
  wizard.script.during = [this] { wizard.OnDownloadProgress(kDownloadComplete); };
  Show(u"__install");
  EXPECT_EQ(wizard.script.installs, 1);
  EXPECT_TRUE(browser.location == ResourceUrl(u"/vtinstall4.htm"));
  EXPECT_EQ(InstallersRun(), 1);
  EXPECT_EQ(job->OfferCode(), kOfferInstallerStarted);
}

TEST_F(CompanionFlow, CompleteWhileTheProgressPageLoadsStartsOneInstaller) {
  Show(u"/vtinstall3.htm");
  // The progress page is asked for but the control still shows page 3.
  job->ReportDownloaded(download.path, download.sha256);
  wizard.OnDownloadProgress(kDownloadComplete);
  EXPECT_TRUE(browser.navigations.size() == followed);
  Show(u"/vtinstall4.htm");
  EXPECT_EQ(InstallersRun(), 1);
}

TEST_F(CompanionFlow, CompleteTwiceAndOfferInstallAgainStartNothingMore) {
  Show(u"/vtinstall4.htm");
  DownloadComplete();
  DownloadComplete();
  Show(u"__offer_install");
  // A repeated page set-up of the progress page, too.
  Show(u"/vtinstall4.htm");
  EXPECT_EQ(InstallersRun(), 1);
}

TEST_F(CompanionFlow, CompleteWhileTheCancelQuestionIsUpWaitsForNo) {
  Show(u"/vtinstall4.htm");
  wizard.pages.questionShowing = true;
  job->ReportDownloaded(download.path, download.sha256);
  wizard.OnDownloadProgress(kDownloadComplete);
  FollowNavigations();
  EXPECT_FALSE(job->InstallerStarted());
  // No: the question goes and the page catches up, once.
  wizard.pages.questionShowing = false;
  wizard.UpdateProgressPage();
  FollowNavigations();
  wizard.UpdateProgressPage();
  FollowNavigations();
  EXPECT_EQ(InstallersRun(), 1);
}

TEST_F(CompanionFlow, TheBuildsPinDecidesNotTheComponentsDigest) {
  EXPECT_EQ(test::Narrow(CompanionJob::CompanionPin()),
            "276139dc676e827e05d36bde1dc3911e7c346f4cd3f3d16dd89816ec0145908e");
  // The pinned bytes run even when the component claims another digest.
  Show(u"/vtinstall4.htm");
  job->ReportDownloaded(download.path, Text(64, u'0'));
  wizard.OnDownloadProgress(kDownloadComplete);
  FollowNavigations();
  EXPECT_EQ(InstallersRun(), 1);
  // They ran from a copy in the install folder, which only administrators
  // may change, and the copy is gone afterwards.
  const Text copy = GetInstallFolder(u"Vantor") + u"VantorDesktopSetup.exe";
  EXPECT_EQ(test::Narrow(runner.Path()), test::Narrow(copy));
  EXPECT_EQ(runner.Bytes(), kPinnedBytes);
  EXPECT_FALSE(FileExists(copy));
}

TEST(CompanionTampered, ADownloadWhoseDigestTheComponentVouchesForButTheBuildDoesNotNeverRuns) {
  test::Scratch scratch;
  CountingRunner runner;
  auto job = CompanionJob::Create(runner.Runner());
  // The component's digest is the tampered file's own.
  const Download tampered(scratch, "the companion's installer, and something more");
  job->ReportDownloaded(tampered.path, tampered.sha256);
  ASSERT_TRUE(job->StartInstaller(u"-silent"));
  job->Shutdown();
  EXPECT_EQ(runner.Runs(), 0);
  EXPECT_FALSE(FileExists(GetInstallFolder(u"Vantor") + u"VantorDesktopSetup.exe"));
}

// The wizard ends while the download still reports and the installer still
// runs: the wait gives up, and the job lives on until the last thread lets
// go of it.
TEST(CompanionJobLife, OutlivesTheWizardAndEveryThread) {
  test::Scratch scratch;
  CountingRunner runner(/*hold=*/true);
  const Download download(scratch);
  std::weak_ptr<CompanionJob> watch;
  std::atomic<bool> stopDownload{false};
  std::thread downloadThread;
  {
    auto job = CompanionJob::Create(runner.Runner());
    watch = job;
    test::ScriptedWizard wizard(InstallOutcome::Success(), job);
    downloadThread = std::thread([job, &stopDownload] {
      for (os::LONG percent = 1; !stopDownload.load(); percent = percent % 99 + 1) {
        job->ReportProgress(percent, DownloadFigures{100, percent, 1000});
        std::this_thread::sleep_for(1ms);
      }
    });
    job->ReportDownloaded(download.path, download.sha256);
    ASSERT_TRUE(job->StartInstaller(u"-silent"));
    // The close: at most kShutdownWaitMs for a worker that does not end.
    const auto before = std::chrono::steady_clock::now();
    job->Shutdown();
    EXPECT_GE(std::chrono::steady_clock::now() - before,
              std::chrono::milliseconds(kShutdownWaitMs) - 50ms);
    EXPECT_EQ(CompanionJob::ReadOfferCode(), kOfferInstallerStarted);
  }
  // The wizard and its reference are gone; the threads still hold the job.
  EXPECT_FALSE(watch.expired());
  runner.Release();
  stopDownload = true;
  downloadThread.join();
  for (int i = 0; i < 500 && !watch.expired(); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(runner.Runs(), 1);
}

// "KwxOffer" as an earlier run or the toolbar left it: the codes from 13 on
// were never ours and read as an available offer; the rest read as stored.
TEST(CompanionOfferCode, StoredCodesAsTheJobReadsThem) {
  test::Scratch scratch;
  const Text key = u"Software\\Vantor\\Vantor Toolbar\\Branding";
  struct Case {
    os::DWORD stored;
    os::LONG read;
  };
  const Case cases[] = {
      {0xFFFFFFFFu, kOfferAvailable}, {13, kOfferAvailable},       {12, 12},
      {kOfferUndecided, 10},          {kOfferInstallerStarted, 1}, {0, 0},
  };
  for (const Case& c : cases) {
    WriteDwordValue(os::HKEY_LOCAL_MACHINE, key, u"KwxOffer", c.stored);
    EXPECT_EQ(CompanionJob::ReadOfferCode(), c.read) << "stored " << c.stored;
  }
  DeleteValue(os::HKEY_LOCAL_MACHINE, key, u"KwxOffer");
  EXPECT_EQ(CompanionJob::ReadOfferCode(), 0) << "no value";
}

}  // namespace
}  // namespace vt
