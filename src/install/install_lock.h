// One install at a time on a machine.
//
// Every install holds a machine-wide named mutex from before its first step
// to after its last, so that two installs never share the setup values the
// toolbar library reads while it registers, the numbered library names or
// "/m"'s marker. The name is the program's own and carries its version, in
// the Global\ namespace so that the sessions of one machine wait for each
// other too (a system without Terminal Services ignores the prefix).
//
// A second install waits for the first, at most kWaitSeconds (ten minutes;
// the environment variable VANTOR_INSTALL_WAIT_SECONDS sets another bound in
// whole seconds), then gives up with ERROR_INSTALL_ALREADY_RUNNING. A mutex
// whose holder ended without releasing it (killed) is taken over. A mutex
// that this user may not open (another program's object of that name, made
// without a descriptor that shares it) counts as held: the install waits,
// then gives up, and never runs alongside.
#pragma once

#include "os/types.h"
#include "platform/text.h"

namespace vt {

inline constexpr TextConstant kInstallMutexName = u"Global\\Vantor Toolbar 4.0 Setup";

class InstallLock {
 public:
  static constexpr os::DWORD kWaitSeconds = 600;

  enum class Outcome {
    kTaken,      // free, or freed within the wait
    kTakenOver,  // its holder ended without releasing it
    kTimedOut,   // still held, or not to be opened, when the wait ran out
  };

  InstallLock() = default;
  // Releases the mutex when held.
  ~InstallLock();
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;

  // Waits for the mutex `name`, at most `waitMilliseconds`.
  Outcome Take(const Text& name, os::DWORD waitMilliseconds);
  bool Held() const { return handle_ != nullptr; }

 private:
  os::HANDLE handle_ = nullptr;
};

// The bound of an install's wait: kWaitSeconds, or what
// VANTOR_INSTALL_WAIT_SECONDS says when it holds a whole number of seconds
// (at most a day).
os::DWORD InstallWaitMilliseconds();

// The mutex's security descriptor, self-relative: a DACL that lets every
// user wait for the mutex and release it (SYNCHRONIZE | MUTEX_MODIFY_STATE)
// and nothing more, so that no user can change its access or its owner.
const os::BYTE* EveryoneMayWaitDescriptor();
os::DWORD EveryoneMayWaitDescriptorSize();

}  // namespace vt
