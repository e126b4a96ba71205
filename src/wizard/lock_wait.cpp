// The wizard's wait for another install. The install runs inside the browser
// control's BeforeNavigate2, on the window's thread; a wait there that did
// not dispatch messages would leave the window unpainted and unanswering
// (Windows calls such a window "Not responding") for as long as the other
// install runs. So the wait is cut into short slices with the thread's
// messages dispatched between them. The window must stay whole while the
// control's event is still on the stack: a close is noted (OnClose) and ends
// the wait, and happens once the install has returned, and navigations are
// cancelled meanwhile (BeforeNavigate2).
#include <algorithm>

#include "os/mutex.h"
#include "os/process.h"
#include "os/windowing.h"
#include "wizard/wizard.h"

namespace vt {

namespace {

constexpr os::DWORD kSliceMilliseconds = 50;

}  // namespace

os::DWORD Wizard::WaitAnswering(os::HANDLE mutex, os::DWORD milliseconds) {
  waitingForLock_ = true;
  os::DWORD waited = 0;
  os::DWORD result = os::WAIT_TIMEOUT;
  // The time spent dispatching is not counted: the bound is the time spent
  // waiting, which the messages of a window lengthen by little.
  while (!closeAsked_) {
    const os::DWORD slice = std::min(kSliceMilliseconds, milliseconds - waited);
    result = os::WaitForSingleObject(mutex, slice);
    waited += slice;
    if (result != os::WAIT_TIMEOUT || waited >= milliseconds) {
      break;
    }
    os::MSG message{};
    while (!closeAsked_ && os::PeekMessageW(&message, nullptr, 0, 0, os::PM_REMOVE)) {
      if (message.message == os::WM_QUIT) {
        // Meant for the loop outside: put back, and stop waiting.
        os::PostQuitMessage(static_cast<int>(message.wParam));
        closeAsked_ = true;
        break;
      }
      os::TranslateMessage(&message);
      os::DispatchMessageW(&message);
    }
  }
  waitingForLock_ = false;
  if (closeAsked_ && (result == os::WAIT_OBJECT_0 || result == os::WAIT_ABANDONED)) {
    // Taken just as the window was closed: nothing is installed after all.
    os::ReleaseMutex(mutex);
    result = os::WAIT_TIMEOUT;
  }
  return result;
}

}  // namespace vt
