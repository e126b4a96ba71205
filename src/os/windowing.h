// The program's own windows: classes, creation, placement, the thread's
// message queue and loop, the cursor. Messages and foreign windows are in
// os/window.h.
#pragma once

#include "os/types.h"
#include "os/window.h"

namespace os {

struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
struct HMENU__;
struct HDC__;
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;
using HBRUSH = HBRUSH__*;
using HMENU = HMENU__*;
using HDC = HDC__*;
using ATOM = WORD;

using WNDPROC = LRESULT(OS_CALLBACK*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
static_assert(sizeof(RECT) == 16);

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
static_assert(sizeof(MSG) == WindowsSize(28, 48));

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};
static_assert(sizeof(WNDCLASSEXW) == WindowsSize(48, 80));

struct CREATESTRUCTW {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
static_assert(sizeof(CREATESTRUCTW) == WindowsSize(48, 80));

inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_DLGFRAME = 0x00400000u;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100u;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWDEFAULT = 10;

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;

inline constexpr UINT SIZE_MINIMIZED = 1;
inline constexpr UINT SPI_GETWORKAREA = 0x0030;
inline constexpr int COLOR_WINDOW = 5;

// System metrics that size a window's frame: a top-level window's client
// area is its rectangle less the caption and a dialog frame on each side.
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
// The sizes of a window's large icon (the task switcher's, the taskbar's)
// and small one (the title bar's); the system scales them with its DPI.
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int GWLP_USERDATA = -21;

inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_KEYLAST = 0x0109;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_MOUSELAST = 0x020D;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr NumberedPointer<LPCWSTR> IDC_ARROW{32512};
inline constexpr NumberedPointer<LPCWSTR> IDC_WAIT{32514};

inline constexpr UINT LoWord(WPARAM value) { return static_cast<UINT>(value & 0xFFFF); }

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
HWND SetFocus(HWND window);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SystemParametersInfoW(UINT action, UINT param, void* data, UINT winIni);
// 0 for a metric the seam does not know.
int GetSystemMetrics(int index);
HICON LoadIconResource(HINSTANCE instance, LPCWSTR name, int width, int height);

// The screen's device context (GetDC(nullptr)) and what it tells of the
// screen: LOGPIXELSX and LOGPIXELSY are the system's dots per inch, 96 at
// 100 %. A program that declares itself DPI-aware gets the real figure and
// lays itself out in device pixels; others are told 96 and are stretched.
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// 0 for a capability the seam does not know.
int GetDeviceCaps(HDC dc, int index);

// The thread's message queue. PostMessageW (os/window.h) may be called from
// any thread; the rest on the thread that owns the window.
BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax);
// GetMessageW without waiting: FALSE at once when nothing passes the filter.
// With PM_REMOVE the message leaves the queue.
inline constexpr UINT PM_REMOVE = 0x0001;
BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
void PostQuitMessage(int exitCode);

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);

}  // namespace os
