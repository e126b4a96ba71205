// The stand-in's named mutexes as files of the machine: what another user's
// program leaves there, and what a process that ended leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "install/install_lock.h"
#include "os/errors.h"
#include "os/files.h"
#include "os/mutex.h"
#include "os/standin/machine.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using vt::InstallLock;
using Outcome = InstallLock::Outcome;

fs::path ObjectsFolder() { return standin::Machine::Current().ObjectsFolder(); }

// The record of the installer's lock, as a program of another process left
// it; with `open`, that process still has a handle (it holds the record's
// presence byte), else it has ended.
class ForeignMutex {
 public:
  ForeignMutex(const std::string& record, bool open) {
    fs::create_directories(ObjectsFolder());
    const fs::path file = ObjectsFolder() / "Global%5CVantor Toolbar 4.0 Setup.mutex";
    std::ofstream(file) << record;
    fd_ = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    struct flock presence {};
    presence.l_type = F_RDLCK;
    presence.l_whence = SEEK_SET;
    presence.l_start = 1;
    presence.l_len = 1;
    held_ = fd_ >= 0 && (!open || ::fcntl(fd_, F_OFD_SETLK, &presence) == 0);
  }
  ~ForeignMutex() {
    if (fd_ >= 0) ::close(fd_);
  }
  ForeignMutex(const ForeignMutex&) = delete;
  ForeignMutex& operator=(const ForeignMutex&) = delete;
  bool Ready() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

TEST(StandinMutex, AnotherUsersUnsharedMutexCountsAsHeld) {
  vt::test::Scratch scratch;
  // Made by "other" without a descriptor: only that user may open it, and
  // nobody owns it.
  ForeignMutex foreign("free\nworld 00000000\nuser other 001f0001\n", true);
  ASSERT_TRUE(foreign.Ready());
  os::SetLastError(0);
  EXPECT_EQ(os::OpenMutexW(os::SYNCHRONIZE, 0, vt::kInstallMutexName.c_str()), nullptr);
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_ACCESS_DENIED));
  InstallLock lock;
  EXPECT_EQ(lock.Take(vt::kInstallMutexName, 600), Outcome::kTimedOut);
  EXPECT_FALSE(lock.Held());
}

TEST(StandinMutex, ARecordNoProcessHoldsIsNoMutex) {
  vt::test::Scratch scratch;
  // Left "held" by a process that was killed when no other had it open: on
  // Windows the mutex went with its last handle, and the next one is new.
  ForeignMutex gone("held 1\nworld 00000000\nuser other 001f0001\n", false);
  ASSERT_TRUE(gone.Ready());
  os::SetLastError(0);
  EXPECT_EQ(os::OpenMutexW(os::SYNCHRONIZE, 0, vt::kInstallMutexName.c_str()), nullptr);
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_FILE_NOT_FOUND));
  InstallLock lock;
  EXPECT_EQ(lock.Take(vt::kInstallMutexName, 0), Outcome::kTaken);
}

}  // namespace
