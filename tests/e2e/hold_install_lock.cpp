// Holds the installer's machine-wide lock as an install would, for the tests
// of installs that meet another one:
//
//   hold_install_lock READY RELEASE [squat]
//
// takes the lock (waiting for it as an install does), then creates the file
// READY and holds the lock until the file RELEASE exists (at most five
// minutes), and ends. Killed meanwhile, it leaves the lock abandoned.
// With "squat" it plays a hostile program instead: it makes the lock's
// global name first, as a mutex that every user may take and that it owns,
// and holds that.
// Exit codes: 0 released, 1 the lock not taken, 2 usage, 3 no READY file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "install/install_lock.h"
#include "os/mutex.h"

int main(int argc, char** argv) {
  const bool squat = argc == 4 && std::strcmp(argv[3], "squat") == 0;
  if (argc != 3 && !squat) {
    std::fprintf(stderr, "usage: %s READY RELEASE [squat]\n", argv[0]);
    return 2;
  }
  vt::InstallLock lock;
  auto outcome = vt::InstallLock::Outcome::kTaken;
  if (squat) {
    // Self-relative, no owner (the maker becomes it), one ACE: every user
    // (S-1-1-0) may do anything.
    alignas(4) os::BYTE descriptor[] = {1,  0, 0x04, 0x80, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0,  0,
                                        20, 0, 0,    0,    2, 0, 28, 0, 1, 0, 0, 0, 0, 0, 20, 0,
                                        1,  0, 0x1F, 0,    1, 1, 0,  0, 0, 0, 0, 1, 0, 0, 0,  0};
    os::SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, 0};
    const std::u16string name = u"Global\\" + vt::Text(vt::kInstallMutexName);
    if (os::CreateMutexW(&attributes, 1, name.c_str()) == nullptr) {
      std::fprintf(stderr, "hold_install_lock: the name could not be taken\n");
      return 1;
    }
  } else {
    outcome = lock.Take(vt::kInstallMutexName, vt::InstallWaitMilliseconds());
  }
  if (outcome != vt::InstallLock::Outcome::kTaken &&
      outcome != vt::InstallLock::Outcome::kTakenOver) {
    std::fprintf(stderr, "hold_install_lock: the lock is held elsewhere or refused\n");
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
