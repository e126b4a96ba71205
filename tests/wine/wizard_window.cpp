// Another program's view of the wizard window, for wizard_window_test.sh.
//
//   wizard_window find <title> <seconds>
//       waits for the shown top-level window with exactly that title and
//       checks what the window is: its style and extended style, its size
//       (700 x 485 scaled by the screen's DPI over 96, the DPI printed as
//       "dpi N") and its client area's, its place in the middle of the work
//       area, the browser host as its
//       only child over the whole client area, and a control made inside
//       the host (the icons are checked on the X side: Wine gives no other
//       process a window class's icons);
//   wizard_window close <title> <seconds>
//       asks that window to close as the system asks a window (a posted
//       WM_CLOSE) and waits for it to go;
//   wizard_window box <caption> <seconds>
//       waits for the shown message box with that caption, prints its text
//       ("text: ..."), checks that it is a message box that no window owns
//       and the only shown window of its process, presses its OK button and
//       waits for it to go.
//
// Prints one line per failed check and exits with 1 when there was one, 2
// when the window did not come or did not go.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "failures.h"

namespace {

std::string Utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) {
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
  }
  return out;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// The shown top-level window with this title, polled for up to seconds.
HWND WaitForWindow(const wchar_t* title, int seconds) {
  const DWORD start = GetTickCount();
  do {
    HWND window = FindWindowW(nullptr, title);
    if (window != nullptr && IsWindowVisible(window)) return window;
    Sleep(100);
  } while (GetTickCount() - start < static_cast<DWORD>(seconds) * 1000);
  return nullptr;
}

// The only child window of parent, or null (counting them into *count).
HWND OnlyChild(HWND parent, int* count) {
  *count = 0;
  HWND only = nullptr;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    ++*count;
    only = child;
  }
  return *count == 1 ? only : nullptr;
}

void CheckWindow(HWND window) {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  std::printf("style 0x%08lx, extended style 0x%08lx\n", style, exStyle);
  // A title bar and nothing else: no system menu, no buttons, no sizing.
  if ((style & WS_DLGFRAME) == 0) Fail("no WS_DLGFRAME");
  if ((style &
       (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_POPUP | WS_CHILD)) != 0) {
    Fail("style 0x%08lx has more than a dialog frame", style);
  }
  if ((exStyle & (WS_EX_APPWINDOW | WS_EX_WINDOWEDGE)) != (WS_EX_APPWINDOW | WS_EX_WINDOWEDGE)) {
    Fail("extended style 0x%08lx lacks WS_EX_APPWINDOW | WS_EX_WINDOWEDGE", exStyle);
  }
  if (GetParent(window) != nullptr || GetWindow(window, GW_OWNER) != nullptr) {
    Fail("the window has a parent or an owner");
  }

  // The window is 700 x 485 at 96 dots per inch, and as many logical units
  // at any other.
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  const int wantedWidth = MulDiv(700, dpi, 96);
  const int wantedHeight = MulDiv(485, dpi, 96);
  RECT rect{};
  GetWindowRect(window, &rect);
  const LONG width = rect.right - rect.left;
  const LONG height = rect.bottom - rect.top;
  std::printf("dpi %d\nwindow (%ld, %ld) %ld x %ld\n", dpi, rect.left, rect.top, width, height);
  if (width != wantedWidth || height != wantedHeight) {
    Fail("the window is %ld x %ld, not %d x %d", width, height, wantedWidth, wantedHeight);
  }
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  LONG left = (area.left + area.right) / 2 - width / 2;
  LONG top = (area.top + area.bottom) / 2 - height / 2;
  if (left < area.left)
    left = area.left;
  else if (left + width > area.right)
    left = area.right - width;
  if (top < area.top)
    top = area.top;
  else if (top + height > area.bottom)
    top = area.bottom - height;
  if (rect.left != left || rect.top != top) {
    Fail(
        "the window is at (%ld, %ld), not in the middle of the work area (%ld, %ld)-(%ld, %ld) "
        "at (%ld, %ld)",
        rect.left, rect.top, area.left, area.top, area.right, area.bottom, left, top);
  }

  // The client area is what the caption and the dialog frame leave of it.
  RECT clientArea{};
  GetClientRect(window, &clientArea);
  const int frameX = GetSystemMetrics(SM_CXDLGFRAME);
  const int frameY = GetSystemMetrics(SM_CYDLGFRAME);
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  std::printf("client area %ld x %ld (caption %d, dialog frame %d x %d)\n", clientArea.right,
              clientArea.bottom, caption, frameX, frameY);
  if (clientArea.right != width - 2 * frameX ||
      clientArea.bottom != height - caption - 2 * frameY) {
    Fail("the client area is %ld x %ld, not the window less caption and frame", clientArea.right,
         clientArea.bottom);
  }

  int children = 0;
  HWND host = OnlyChild(window, &children);
  if (host == nullptr) {
    Fail("the window has %d child windows, not the browser host alone", children);
    return;
  }
  const std::wstring hostClass = ClassOf(host);
  if (hostClass != L"VantorBrowserHost") Fail("the child window is a %s", Utf8(hostClass).c_str());
  const DWORD hostStyle = static_cast<DWORD>(GetWindowLongPtrW(host, GWL_STYLE));
  if ((hostStyle & (WS_CHILD | WS_VISIBLE)) != (WS_CHILD | WS_VISIBLE)) {
    Fail("the host's style is 0x%08lx", hostStyle);
  }
  RECT client{};
  GetClientRect(window, &client);
  RECT placed{};
  GetWindowRect(host, &placed);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&placed), 2);
  if (placed.left != 0 || placed.top != 0 || placed.right != client.right ||
      placed.bottom != client.bottom) {
    Fail("the host covers (%ld, %ld)-(%ld, %ld) of a client area of %ld x %ld", placed.left,
         placed.top, placed.right, placed.bottom, client.right, client.bottom);
  }
  // The control makes its in-place window inside the host.
  HWND control = GetWindow(host, GW_CHILD);
  if (control == nullptr) {
    Fail("the host holds no window of a control");
  } else {
    std::printf("the control's window: %s\n", Utf8(ClassOf(control)).c_str());
  }
}

int Find(const wchar_t* title, int seconds) {
  HWND window = WaitForWindow(title, seconds);
  if (window == nullptr) {
    std::printf("FAIL: no shown window titled \"%s\" after %d s\n", Utf8(title).c_str(), seconds);
    return 2;
  }
  CheckWindow(window);
  return failures == 0 ? 0 : 1;
}

int Close(const wchar_t* title, int seconds) {
  HWND window = WaitForWindow(title, seconds);
  if (window == nullptr) {
    std::printf("FAIL: no shown window titled \"%s\" to close\n", Utf8(title).c_str());
    return 2;
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  const DWORD start = GetTickCount();
  while (IsWindow(window)) {
    if (GetTickCount() - start > static_cast<DWORD>(seconds) * 1000) {
      std::printf("FAIL: the window is still there %d s after WM_CLOSE (%s)\n", seconds,
                  IsWindowVisible(window) ? "shown" : "hidden");
      return 2;
    }
    Sleep(10);
  }
  return 0;
}

// The id of a message box's text.
constexpr int kBoxTextId = 0xFFFF;

// How many shown top-level windows the process of window has besides it.
int OtherShownWindows(HWND window) {
  struct Search {
    HWND window;
    DWORD process;
    int others;
  } search{window, 0, 0};
  GetWindowThreadProcessId(window, &search.process);
  EnumWindows(
      [](HWND candidate, LPARAM context) CALLBACK -> BOOL {
        auto* s = reinterpret_cast<Search*>(context);
        DWORD process = 0;
        GetWindowThreadProcessId(candidate, &process);
        if (candidate != s->window && process == s->process && IsWindowVisible(candidate)) {
          ++s->others;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.others;
}

int AnswerBox(const wchar_t* caption, int seconds) {
  HWND box = WaitForWindow(caption, seconds);
  if (box == nullptr) {
    std::printf("FAIL: no shown message box \"%s\" after %d s\n", Utf8(caption).c_str(), seconds);
    return 2;
  }
  wchar_t text[1024] = {};
  GetDlgItemTextW(box, kBoxTextId, text, 1024);
  std::printf("text: %s\n", Utf8(text).c_str());
  if (ClassOf(box) != L"#32770") Fail("the box is a %s", Utf8(ClassOf(box)).c_str());
  if (GetWindow(box, GW_OWNER) != nullptr) Fail("a window owns the box");
  if (const int others = OtherShownWindows(box); others != 0) {
    Fail("the box's process shows %d other windows", others);
  }
  if (GetDlgItem(box, IDOK) == nullptr) Fail("the box has no OK button");
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  const DWORD start = GetTickCount();
  while (IsWindow(box)) {
    if (GetTickCount() - start > static_cast<DWORD>(seconds) * 1000) {
      std::printf("FAIL: the box is still there %d s after OK\n", seconds);
      return 2;
    }
    Sleep(10);
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Sizes and metrics as the wizard, which is DPI-aware, sees them, not
  // scaled back to 96 dots per inch for this program. The call is Vista's;
  // the headers offer Windows 2000's.
  using SetAware = BOOL(WINAPI*)();
  if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
    if (auto setAware = reinterpret_cast<SetAware>(
            reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetProcessDPIAware")))) {
      setAware();
    }
  }
  if (argc != 4) {
    std::fputs("usage: wizard_window find|close|box <title> <seconds>\n", stderr);
    return 2;
  }
  const std::wstring command = argv[1];
  const int seconds = _wtoi(argv[3]);
  if (command == L"find") return Find(argv[2], seconds);
  if (command == L"close") return Close(argv[2], seconds);
  if (command == L"box") return AnswerBox(argv[2], seconds);
  std::fputs("wizard_window: unknown command\n", stderr);
  return 2;
}
