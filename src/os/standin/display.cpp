// The screen on the stand-in: one display, whose dots per inch machine.ini
// gives ([display] dpi, 96 unless it says otherwise).
//
// The program declares itself DPI-aware, so it is told the screen's real
// figure, as Windows tells such a program; the stand-in has no other kind.
// Every display device context answers alike, so GetDC hands out one handle
// for the screen and for each of the program's windows.
#include "os/files.h"
#include "os/standin/machine.h"
#include "os/windowing.h"

namespace os {

namespace {

// Any value will do that no pointer of ours can be; GDI's handles are
// small numbers too.
HDC const kScreenDc = reinterpret_cast<HDC>(static_cast<ULONG_PTR>(0x01010F0C));

}  // namespace

HDC GetDC(HWND window) {
  if (window != nullptr && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return kScreenDc;
}

int ReleaseDC(HWND, HDC dc) { return dc == kScreenDc ? 1 : 0; }

int GetDeviceCaps(HDC dc, int index) {
  if (dc != kScreenDc) return 0;
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return static_cast<int>(standin::Machine::Current().Config().dpi);
    default:
      return 0;
  }
}

}  // namespace os
