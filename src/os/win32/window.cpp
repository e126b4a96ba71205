// Windows and their messages, forwarded to user32.
#include "os/window.h"

#include <windows.h>

namespace os {

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  return reinterpret_cast<HWND>(::FindWindowExW(
      reinterpret_cast<::HWND>(parent), reinterpret_cast<::HWND>(childAfter),
      reinterpret_cast<const wchar_t*>(className), reinterpret_cast<const wchar_t*>(windowName)));
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(reinterpret_cast<::HWND>(window), message, wParam, lParam);
}

}  // namespace os
