// Windows and their messages on the stand-in.
//
// Other programs' top-level windows are reached through X11 (x11_windows.h);
// the program's own windows belong to the desktop (desktop.h).
#include "os/window.h"

#include <string>

#include "os/files.h"
#include "os/standin/desktop.h"
#include "os/standin/x11_windows.h"

namespace os {

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  if (parent != nullptr || className == nullptr || IsIntResource(className)) {
    // Child windows and class atoms belong to the program's own windows.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string title = windowName != nullptr ? std::u16string(windowName) : std::u16string();
  return standin::FindForeignWindow(childAfter, className,
                                    windowName != nullptr ? &title : nullptr);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (standin::IsForeignWindow(window)) {
    return standin::PostToForeignWindow(window, message);
  }
  // Without the desktop loaded there is no window of ours to post to; a null
  // window is the calling thread's queue, which the desktop keeps.
  const desktop::DesktopCalls* calls =
      window == nullptr ? desktop::Desktop() : desktop::DesktopIfLoaded();
  if (calls == nullptr) {
    if (window != nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return calls->PostToOwnWindow(window, message, wParam, lParam);
}

}  // namespace os
