#include "install/browser_windows.h"

#include "base/host_browser.h"
#include "os/window.h"

namespace vt {

void CloseBrowserWindows() {
  Text frameClass = BrowserFrameClass();
  os::HWND previous = nullptr;
  while (os::HWND window = os::FindWindowExW(nullptr, previous, frameClass.c_str(), nullptr)) {
    os::PostMessageW(window, os::WM_CLOSE, 0, 0);
    previous = window;
  }
}

}  // namespace vt
