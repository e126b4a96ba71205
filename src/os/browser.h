// The hosted web-browser control: what the wizard asks of it and the two
// events it reports. On Windows this is the system's browser control in an
// OLE container of our own; on the stand-in a WebKitGTK view.
#pragma once

#include <memory>

#include "os/types.h"
#include "os/windowing.h"

namespace os {

// Receives the control's events, on the thread that owns the control.
class BrowserEvents {
 public:
  virtual ~BrowserEvents() = default;
  // Before anything is loaded for url; setting *cancel stops the navigation.
  virtual void BeforeNavigate2(LPCWSTR url, bool* cancel) = 0;
  // A document (or frame) has finished loading.
  virtual void DocumentComplete(LPCWSTR url) = 0;
  // A page asked for a window of its own (a link aimed at a new window, a
  // shift-click, window.open) showing url, which is empty where the control
  // does not say (NewWindow2). The container has already refused it: no
  // window opens, whatever the receiver does.
  virtual void NewWindow(LPCWSTR url) { (void)url; }
};

class BrowserControl {
 public:
  virtual ~BrowserControl() = default;
  // Every navigation passes through BeforeNavigate2 first.
  virtual HRESULT Navigate(LPCWSTR url) = 0;
  // The current document's address, cut to fit the buffer with its null;
  // *length is the address's full length. False when the control cannot tell.
  virtual bool LocationUrl(WCHAR* buffer, DWORD bufferChars, DWORD* length) = 0;
  // Runs script in the current page, in the order of the calls; the result is
  // discarded. S_FALSE when there is no page to run it in.
  virtual HRESULT ExecScript(LPCWSTR script) = 0;
  // The text size, 0 (smallest) to 4 (largest).
  virtual HRESULT SetTextSize(int size) = 0;
  // Offers a keyboard or mouse message to the control before the loop
  // translates and dispatches it; S_OK means the control consumed it.
  virtual HRESULT TranslateAccelerator(const MSG* message) = 0;
  // Subscribes or drops the event sink (the connection's Advise and Unadvise).
  virtual HRESULT Advise(BrowserEvents* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  // Closes the control without saving (the first phase of the wizard's close).
  virtual HRESULT Close() = 0;
};

// Registers the host window class whose windows create a browser control
// from their window text (the class named by kBrowserHostClass).
BOOL RegisterBrowserHostClass(HINSTANCE instance);
inline constexpr const char16_t* kBrowserHostClass = u"VantorBrowserHost";
// The control a host window created; null when it has none.
BrowserControl* BrowserControlOf(HWND hostWindow);
// Why a host window has no control: S_OK when it has one, else the failure
// of the control's creation (REGDB_E_CLASSNOTREG when the system has no
// such control, say). E_HANDLE when hostWindow is not a host window.
HRESULT BrowserHostError(HWND hostWindow);
inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);

}  // namespace os
