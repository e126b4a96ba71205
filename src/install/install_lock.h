// One install at a time on a machine, and only administrators may hold it.
//
// Every install holds a machine-wide mutex from before its first step to
// after its last, so that two installs never share the setup values the
// toolbar library reads while it registers, the numbered library names or
// "/m"'s marker.
//
// Where the system has private namespaces (Vista and later), the mutex lives
// in one whose boundary is the Administrators group and whose descriptor lets
// only Administrators and SYSTEM open it: no other user can create the name
// first, nor open it to hold it. Elsewhere (Windows 2000 and XP, or a system
// whose calls are there but not implemented) it is "Global\<name>", made with
// a descriptor whose owner is the Administrators group and that lets only
// Administrators and SYSTEM at it; a limited user cannot make a mutex owned
// by that group, so cannot make one that passes for ours.
//
// A second install waits for the first, at most kWaitSeconds (ten minutes;
// the environment variable VANTOR_INSTALL_WAIT_SECONDS sets another bound in
// whole seconds), then gives up with ERROR_INSTALL_ALREADY_RUNNING. A mutex
// whose holder ended without releasing it (killed) is taken over. A name
// that another kind of object holds, or a mutex this program did not make
// (one administrators may not open, or whose owner or access list names
// anyone but Administrators and SYSTEM), ends the attempt at once: nobody
// we trust holds it, so no wait would end.
#pragma once

#include <array>
#include <functional>

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// The mutex's own name, within the private namespace or after "Global\".
inline constexpr TextConstant kInstallMutexName = u"Vantor Toolbar 4.0 Setup";
// The private namespace: its alias and the name of its boundary.
inline constexpr TextConstant kInstallNamespaceAlias = u"VantorToolbarSetup";
inline constexpr TextConstant kInstallBoundaryName = u"Vantor Toolbar Setup";

class InstallLock {
 public:
  static constexpr os::DWORD kWaitSeconds = 600;

  enum class Outcome {
    kTaken,             // free, or freed within the wait
    kTakenOver,         // its holder ended without releasing it
    kTimedOut,          // still held when the wait ran out
    kNotAdministrator,  // this user is not in the Administrators group
    kOtherKind,         // another kind of object has the name
    kForeign,           // a mutex of that name that this program did not make
    kFailed,            // the namespace or the mutex could not be made: Error()
  };

  // One wait for the mutex, as WaitForSingleObject: WAIT_OBJECT_0,
  // WAIT_ABANDONED, WAIT_TIMEOUT or WAIT_FAILED. A window's thread hands in
  // one that keeps the window answering meanwhile.
  using WaitFunction = std::function<os::DWORD(os::HANDLE mutex, os::DWORD milliseconds)>;

  InstallLock() = default;
  // Releases the mutex when held, and closes the namespace.
  ~InstallLock();
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;

  // Waits for the mutex `name` (kInstallMutexName, or a test's own), at most
  // `waitMilliseconds`, with `wait` (WaitForSingleObject when empty).
  Outcome Take(const Text& name, os::DWORD waitMilliseconds, const WaitFunction& wait = {});
  bool Held() const { return handle_ != nullptr; }
  // The full name of the mutex the last Take opened or tried.
  const Text& Name() const { return fullName_; }
  // 0 when the mutex lives in the private namespace; otherwise why the
  // global name stands in for it (ERROR_PROC_NOT_FOUND: the system has no
  // such calls; ERROR_CALL_NOT_IMPLEMENTED: it has them but they do nothing).
  os::DWORD NamespaceMissing() const { return namespaceMissing_; }
  // The error behind kFailed, kForeign and kOtherKind.
  os::DWORD Error() const { return error_; }

 private:
  // Opens the private namespace, or decides on the global name; false with
  // the outcome to report when neither can be.
  bool ChooseNamespace(Outcome* outcome);
  Outcome Open(const Text& name);

  os::HANDLE handle_ = nullptr;     // the mutex, once owned
  os::HANDLE opened_ = nullptr;     // the mutex, opened and not yet owned
  os::HANDLE boundary_ = nullptr;   // the namespace's boundary descriptor
  os::HANDLE namespace_ = nullptr;  // kept open while the lock is wanted
  bool namespaceChosen_ = false;
  os::DWORD namespaceMissing_ = 0;
  os::DWORD error_ = 0;
  Text fullName_;
};

// The bound of an install's wait: kWaitSeconds, or what
// VANTOR_INSTALL_WAIT_SECONDS says when it holds a whole number of seconds
// (at most a day).
os::DWORD InstallWaitMilliseconds();

// A self-relative security descriptor owned by the Administrators group
// whose DACL allows `access` to Administrators and SYSTEM and nobody else.
inline constexpr os::DWORD kAdministratorsOnlyDescriptorSize = 88;
std::array<os::BYTE, kAdministratorsOnlyDescriptorSize> AdministratorsOnlyDescriptor(
    os::DWORD access);

// Whether a self-relative descriptor (as GetKernelObjectSecurity gives it)
// could be one this program made: its owner is Administrators or SYSTEM, its
// DACL is there and not null, and each ACE that allows anything allows it to
// one of those two. False for anything malformed.
bool IsAdministratorsOnlyDescriptor(const os::BYTE* descriptor, os::DWORD size);

}  // namespace vt
