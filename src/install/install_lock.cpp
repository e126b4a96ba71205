#include "install/install_lock.h"

#include <algorithm>

#include "os/errors.h"
#include "os/files.h"
#include "os/mutex.h"
#include "os/process.h"
#include "os/system.h"

namespace vt {

namespace {

constexpr os::DWORD kRetryMilliseconds = 250;
constexpr os::DWORD kLongestWaitSeconds = 24 * 60 * 60;

// Self-relative: the header, then the DACL right after it. One ACE: allowed,
// SYNCHRONIZE | MUTEX_MODIFY_STATE, for S-1-1-0 (every user). No owner or
// group: the system makes the creating user the owner.
alignas(4) constexpr os::BYTE kDescriptor[] = {
    // Revision 1, control SE_DACL_PRESENT | SE_SELF_RELATIVE, no owner,
    // group or SACL, the DACL at offset 20.
    0x01, 0x00, 0x04, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x14, 0x00, 0x00, 0x00,
    // ACL revision 2, 28 bytes, one ACE.
    0x02, 0x00, 0x1C, 0x00, 0x01, 0x00, 0x00, 0x00,
    // ACCESS_ALLOWED_ACE, 20 bytes, the access mask, then the SID: revision
    // 1, one sub-authority, authority 1 (world), sub-authority 0.
    0x00, 0x00, 0x14, 0x00, 0x01, 0x00, 0x10, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0};

// The mutex, opened for what waiting and releasing need, or made with the
// descriptor above when there is none. Null when it exists but refuses this
// user, or came into being between the two calls (the next round opens it).
os::HANDLE OpenOrCreate(const Text& name) {
  os::HANDLE mutex = os::OpenMutexW(os::SYNCHRONIZE | os::MUTEX_MODIFY_STATE, 0, name.c_str());
  if (mutex != nullptr || os::GetLastError() != static_cast<os::DWORD>(os::ERROR_FILE_NOT_FOUND)) {
    return mutex;
  }
  os::SECURITY_ATTRIBUTES attributes{sizeof attributes, const_cast<os::BYTE*>(kDescriptor), 0};
  return os::CreateMutexW(&attributes, 0, name.c_str());
}

}  // namespace

InstallLock::~InstallLock() {
  if (handle_ != nullptr) {
    os::ReleaseMutex(handle_);
    os::CloseHandle(handle_);
  }
}

InstallLock::Outcome InstallLock::Take(const Text& name, os::DWORD waitMilliseconds) {
  if (handle_ != nullptr) {
    return Outcome::kTaken;
  }
  os::HANDLE mutex = nullptr;
  os::DWORD waited = 0;
  while ((mutex = OpenOrCreate(name)) == nullptr) {
    if (waited >= waitMilliseconds) {
      return Outcome::kTimedOut;
    }
    const os::DWORD step = std::min(kRetryMilliseconds, waitMilliseconds - waited);
    os::Sleep(step);
    waited += step;
  }
  switch (os::WaitForSingleObject(mutex, waitMilliseconds - waited)) {
    case os::WAIT_OBJECT_0:
      handle_ = mutex;
      return Outcome::kTaken;
    case os::WAIT_ABANDONED:
      handle_ = mutex;
      return Outcome::kTakenOver;
    default:
      os::CloseHandle(mutex);
      return Outcome::kTimedOut;
  }
}

os::DWORD InstallWaitMilliseconds() {
  char16_t text[16] = {};
  const os::DWORD length = os::GetEnvironmentVariableW(u"VANTOR_INSTALL_WAIT_SECONDS", text, 16);
  os::DWORD seconds = 0;
  bool valid = length > 0 && length < 16;
  for (os::DWORD i = 0; valid && i < length; ++i) {
    valid = text[i] >= u'0' && text[i] <= u'9';
    if (valid) {
      // Never past a day, so ten times it still fits.
      seconds = seconds * 10 + static_cast<os::DWORD>(text[i] - u'0');
      valid = seconds <= kLongestWaitSeconds;
    }
  }
  return (valid ? seconds : InstallLock::kWaitSeconds) * 1000;
}

const os::BYTE* EveryoneMayWaitDescriptor() { return kDescriptor; }
os::DWORD EveryoneMayWaitDescriptorSize() { return sizeof kDescriptor; }

}  // namespace vt
