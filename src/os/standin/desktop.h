// The stand-in's desktop: its windows, message boxes and browser control,
// over GTK and WebKitGTK.
//
// Starting those libraries costs far more than a quiet install does (they
// pull in some 150 shared libraries), so the desktop is a module of its own,
// libvantordesktop.so, that the stand-in loads the first time a program
// asks for a window, a message box or a browser control. The seam functions
// it implements are forwarded through DesktopCalls; the module reaches the
// rest of the stand-in (the last error, the resources) through CoreCalls, so
// that both halves share one state. A program that links the desktop's code
// itself (the unit tests, which look at its internals) uses it directly.
#pragma once

#include "os/browser.h"
#include "os/dialogs.h"
#include "os/resources.h"
#include "os/system.h"
#include "os/windowing.h"

// X(name, result, parameters, arguments, result when the desktop cannot be
// loaded) for every seam function of the desktop.
#define VT_DESKTOP_SEAM_CALLS(X)                                                                   \
  X(RegisterClassExW, ATOM, (const WNDCLASSEXW* windowClass), (windowClass), 0)                    \
  X(CreateWindowExW, HWND,                                                                         \
    (DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,   \
     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param),                        \
    (exStyle, className, windowName, style, x, y, width, height, parent, menu, instance, param),   \
    nullptr)                                                                                       \
  X(DestroyWindow, BOOL, (HWND window), (window), 0)                                               \
  X(IsWindow, BOOL, (HWND window), (window), 0)                                                    \
  X(ShowWindow, BOOL, (HWND window, int command), (window, command), 0)                            \
  X(IsWindowVisible, BOOL, (HWND window), (window), 0)                                             \
  X(SetWindowPos, BOOL,                                                                            \
    (HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags),              \
    (window, insertAfter, x, y, width, height, flags), 0)                                          \
  X(GetWindowRect, BOOL, (HWND window, RECT * rect), (window, rect), 0)                            \
  X(GetClientRect, BOOL, (HWND window, RECT * rect), (window, rect), 0)                            \
  X(SetFocus, HWND, (HWND window), (window), nullptr)                                              \
  X(SetWindowLongPtrW, LONG_PTR, (HWND window, int index, LONG_PTR value), (window, index, value), \
    0)                                                                                             \
  X(GetWindowLongPtrW, LONG_PTR, (HWND window, int index), (window, index), 0)                     \
  X(DefWindowProcW, LRESULT, (HWND window, UINT message, WPARAM wParam, LPARAM lParam),            \
    (window, message, wParam, lParam), 0)                                                          \
  X(SystemParametersInfoW, BOOL, (UINT action, UINT param, void* data, UINT winIni),               \
    (action, param, data, winIni), 0)                                                              \
  X(GetSystemMetrics, int, (int index), (index), 0)                                                \
  X(LoadIconResource, HICON, (HINSTANCE instance, LPCWSTR name, int width, int height),            \
    (instance, name, width, height), nullptr)                                                      \
  X(GetMessageW, BOOL, (MSG * message, HWND window, UINT filterMin, UINT filterMax),               \
    (message, window, filterMin, filterMax), -1)                                                   \
  X(PeekMessageW, BOOL,                                                                            \
    (MSG * message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags),                \
    (message, window, filterMin, filterMax, removeFlags), 0)                                       \
  X(TranslateMessage, BOOL, (const MSG* message), (message), 0)                                    \
  X(DispatchMessageW, LRESULT, (const MSG* message), (message), 0)                                 \
  X(PostQuitMessage, void, (int exitCode), (exitCode), void())                                     \
  X(LoadCursorW, HCURSOR, (HINSTANCE instance, LPCWSTR name), (instance, name), nullptr)           \
  X(SetCursor, HCURSOR, (HCURSOR cursor), (cursor), nullptr)                                       \
  X(MessageBoxW, int, (HWND owner, LPCWSTR text, LPCWSTR caption, UINT type),                      \
    (owner, text, caption, type), 0)                                                               \
  X(MessageBoxIndirectW, int, (const MSGBOXPARAMSW* params), (params), 0)                          \
  X(BrowserControlOf, BrowserControl*, (HWND hostWindow), (hostWindow), nullptr)                   \
  X(BrowserHostError, HRESULT, (HWND hostWindow), (hostWindow), E_HANDLE)

// Desktop calls that the rest of the stand-in makes in its own way: posting
// to one of the program's windows (os/window.h), and registering the browser
// host class, which every run does at start and which the desktop does only
// once it is loaded, so that a run without windows never loads it.
#define VT_DESKTOP_OWN_CALLS(X)                                                       \
  X(RegisterBrowserHostClass, BOOL, (HINSTANCE instance), (instance))                 \
  X(PostToOwnWindow, BOOL, (HWND window, UINT message, WPARAM wParam, LPARAM lParam), \
    (window, message, wParam, lParam))

// X(name, result, parameters, arguments) for every call the desktop makes
// into the rest of the stand-in.
#define VT_DESKTOP_CORE_CALLS(X)                                                              \
  X(GetLastError, DWORD, (), ())                                                              \
  X(SetLastError, void, (DWORD error), (error))                                               \
  X(GetVersionExW, BOOL, (OSVERSIONINFOEXW * info), (info))                                   \
  X(GetModuleFileNameW, DWORD, (HMODULE module, LPWSTR buffer, DWORD size),                   \
    (module, buffer, size))                                                                   \
  X(FindResourceW, HRSRC, (HMODULE module, LPCWSTR name, LPCWSTR type), (module, name, type)) \
  X(LoadResource, HGLOBAL, (HMODULE module, HRSRC resource), (module, resource))              \
  X(LockResource, void*, (HGLOBAL data), (data))                                              \
  X(SizeofResource, DWORD, (HMODULE module, HRSRC resource), (module, resource))              \
  X(GetDC, HDC, (HWND window), (window))                                                      \
  X(ReleaseDC, int, (HWND window, HDC dc), (window, dc))                                      \
  X(GetDeviceCaps, int, (HDC dc, int index), (dc, index))

namespace os::desktop {

#define VT_DESKTOP_DECLARE(name, result, parameters, ...) result name parameters;
VT_DESKTOP_SEAM_CALLS(VT_DESKTOP_DECLARE)
VT_DESKTOP_OWN_CALLS(VT_DESKTOP_DECLARE)
#undef VT_DESKTOP_DECLARE

#define VT_DESKTOP_FIELD(name, result, parameters, ...) result(*name) parameters;
struct DesktopCalls {
  VT_DESKTOP_SEAM_CALLS(VT_DESKTOP_FIELD)
  VT_DESKTOP_OWN_CALLS(VT_DESKTOP_FIELD)
};
struct CoreCalls {
  VT_DESKTOP_CORE_CALLS(VT_DESKTOP_FIELD)
};
#undef VT_DESKTOP_FIELD

// The desktop's calls, loading the module on first use; null (with the last
// error set) when it cannot be loaded.
const DesktopCalls* Desktop();
// The desktop's calls if something has loaded it already, else null.
const DesktopCalls* DesktopIfLoaded();

// The desktop's table; in the module, what its one export hands back.
const DesktopCalls& Calls();

}  // namespace os::desktop

// The module's one export: takes the rest of the stand-in's calls and gives
// the desktop's.
extern "C" const os::desktop::DesktopCalls* vt_desktop_open(const os::desktop::CoreCalls* core);
