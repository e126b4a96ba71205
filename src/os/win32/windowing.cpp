// The program's own windows, the message queue and the cursor, forwarded to
// user32.
#include "os/windowing.h"

#include <cstddef>
#include <type_traits>

#include <windows.h>

namespace os {

namespace {

::HWND Native(HWND window) { return reinterpret_cast<::HWND>(window); }
::HINSTANCE Native(HINSTANCE instance) { return reinterpret_cast<::HINSTANCE>(instance); }
const wchar_t* Native(LPCWSTR text) { return reinterpret_cast<const wchar_t*>(text); }
::RECT* Native(RECT* rect) { return reinterpret_cast<::RECT*>(rect); }
const ::MSG* Native(const MSG* message) { return reinterpret_cast<const ::MSG*>(message); }

// A window's pointer-sized slots. In a 32-bit program <windows.h> makes
// these names macros for the LONG calls (user32 has no pointer-sized ones
// there, a pointer being a LONG); they are read here, and the names are
// freed for the seam's functions below.
::LONG_PTR NativeSetWindowLongPtr(::HWND window, int index, ::LONG_PTR value) {
  return ::SetWindowLongPtrW(window, index, value);
}
::LONG_PTR NativeGetWindowLongPtr(::HWND window, int index) {
  return ::GetWindowLongPtrW(window, index);
}
#undef SetWindowLongPtrW
#undef GetWindowLongPtrW

static_assert(sizeof(RECT) == sizeof(::RECT));
static_assert(sizeof(MSG) == sizeof(::MSG));
static_assert(offsetof(MSG, time) == offsetof(::MSG, time));
static_assert(offsetof(MSG, pt) == offsetof(::MSG, pt));
static_assert(sizeof(WNDCLASSEXW) == sizeof(::WNDCLASSEXW));
static_assert(offsetof(WNDCLASSEXW, lpfnWndProc) == offsetof(::WNDCLASSEXW, lpfnWndProc));
static_assert(offsetof(WNDCLASSEXW, lpszClassName) == offsetof(::WNDCLASSEXW, lpszClassName));
static_assert(offsetof(WNDCLASSEXW, hIconSm) == offsetof(::WNDCLASSEXW, hIconSm));
static_assert(sizeof(CREATESTRUCTW) == sizeof(::CREATESTRUCTW));
// user32 calls the window procedure as CALLBACK; the seam's type says so.
static_assert(std::is_same_v<WNDPROC, LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM)>);
static_assert(offsetof(CREATESTRUCTW, style) == offsetof(::CREATESTRUCTW, style));
static_assert(offsetof(CREATESTRUCTW, dwExStyle) == offsetof(::CREATESTRUCTW, dwExStyle));

}  // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  // The window procedure takes the seam's types, which are the platform's
  // under other names.
  return ::RegisterClassExW(reinterpret_cast<const ::WNDCLASSEXW*>(windowClass));
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param) {
  return reinterpret_cast<HWND>(
      ::CreateWindowExW(exStyle, Native(className), Native(windowName), style, x, y, width, height,
                        Native(parent), reinterpret_cast<::HMENU>(menu), Native(instance), param));
}

BOOL DestroyWindow(HWND window) { return ::DestroyWindow(Native(window)); }

BOOL IsWindow(HWND window) { return ::IsWindow(Native(window)); }

BOOL ShowWindow(HWND window, int command) { return ::ShowWindow(Native(window), command); }

BOOL IsWindowVisible(HWND window) { return ::IsWindowVisible(Native(window)); }

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  return ::SetWindowPos(Native(window), Native(insertAfter), x, y, width, height, flags);
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  return ::GetWindowRect(Native(window), Native(rect));
}

BOOL GetClientRect(HWND window, RECT* rect) {
  return ::GetClientRect(Native(window), Native(rect));
}

HWND SetFocus(HWND window) { return reinterpret_cast<HWND>(::SetFocus(Native(window))); }

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  return NativeSetWindowLongPtr(Native(window), index, value);
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  return NativeGetWindowLongPtr(Native(window), index);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(Native(window), message, wParam, lParam);
}

BOOL SystemParametersInfoW(UINT action, UINT param, void* data, UINT winIni) {
  return ::SystemParametersInfoW(action, param, data, winIni);
}

int GetSystemMetrics(int index) { return ::GetSystemMetrics(index); }

HICON LoadIconResource(HINSTANCE instance, LPCWSTR name, int width, int height) {
  return reinterpret_cast<HICON>(
      ::LoadImageW(Native(instance), Native(name), IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
}

HDC GetDC(HWND window) { return reinterpret_cast<HDC>(::GetDC(Native(window))); }

int ReleaseDC(HWND window, HDC dc) {
  return ::ReleaseDC(Native(window), reinterpret_cast<::HDC>(dc));
}

int GetDeviceCaps(HDC dc, int index) { return ::GetDeviceCaps(reinterpret_cast<::HDC>(dc), index); }

BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  return ::GetMessageW(reinterpret_cast<::MSG*>(message), Native(window), filterMin, filterMax);
}

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  return ::PeekMessageW(reinterpret_cast<::MSG*>(message), Native(window), filterMin, filterMax,
                        removeFlags);
}

BOOL TranslateMessage(const MSG* message) { return ::TranslateMessage(Native(message)); }

LRESULT DispatchMessageW(const MSG* message) { return ::DispatchMessageW(Native(message)); }

void PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  return reinterpret_cast<HCURSOR>(::LoadCursorW(Native(instance), Native(name)));
}

HCURSOR SetCursor(HCURSOR cursor) {
  return reinterpret_cast<HCURSOR>(::SetCursor(reinterpret_cast<::HCURSOR>(cursor)));
}

}  // namespace os
