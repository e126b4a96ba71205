// Holds the installer's machine-wide lock as an install would, for the tests
// of installs that meet another one:
//
//   hold_install_lock READY RELEASE
//
// takes the lock (waiting for it as an install does), then creates the file
// READY and holds the lock until the file RELEASE exists (at most five
// minutes), and ends. Killed meanwhile, it leaves the lock abandoned.
// Exit codes: 0 released, 1 the lock not taken, 2 usage, 3 no READY file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "install/install_lock.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s READY RELEASE\n", argv[0]);
    return 2;
  }
  vt::InstallLock lock;
  const auto outcome = lock.Take(vt::kInstallMutexName, vt::InstallWaitMilliseconds());
  if (outcome == vt::InstallLock::Outcome::kTimedOut) {
    std::fprintf(stderr, "hold_install_lock: the lock is held elsewhere\n");
    return 1;
  }
  // Written whole under another name first: READY, once there, says it all.
  const std::string part = std::string(argv[1]) + ".part";
  std::FILE* ready = std::fopen(part.c_str(), "w");
  if (ready == nullptr) {
    return 3;
  }
  std::fputs(outcome == vt::InstallLock::Outcome::kTakenOver ? "taken over\n" : "taken\n", ready);
  if (std::fclose(ready) != 0 || std::rename(part.c_str(), argv[1]) != 0) {
    return 3;
  }
  struct stat info {};
  for (int i = 0; i < 5 * 60 * 50 && ::stat(argv[2], &info) != 0; ++i) {
    ::usleep(20 * 1000);
  }
  return 0;
}
