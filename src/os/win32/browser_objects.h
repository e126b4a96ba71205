// The COM objects of the browser container, for browser.cpp and the tests
// that call them the way the control does. Not part of the seam: include it
// after the seam's headers, since the platform headers it pulls in define
// many of the seam's names as macros.
#pragma once

#include <oaidl.h>
#include <ole2.h>
#include <windows.h>

namespace os {
class BrowserEvents;
}

namespace os::win32 {

// The receiver of the control's DWebBrowserEvents2, handing BeforeNavigate2
// and DocumentComplete to events. It is not reference counted (AddRef and
// Release answer 1): whoever made it deletes it with DeleteEventSink, once
// no connection holds it any more.
::IDispatch* NewEventSink(os::BrowserEvents* events);
void DeleteEventSink(::IDispatch* sink);

// The container's site for a control hosted in window: one object that is
// the client site, the in-place site and frame, and the document host's UI
// handler. It comes with one reference.
::IOleClientSite* NewHostSite(::HWND window);

// Input that would send the control back or forward through its history:
// Backspace outside a text field, Alt+Left and Alt+Right, the keyboard's
// browser back and forward keys, and the mouse's back and forward buttons.
// The host answers such a message as consumed before the control sees it,
// so the message loop drops it; the pages have buttons of their own for
// going back.
bool IsHistoryInput(const ::MSG& message, bool focusInTextField);

// Input with which the control would leave the pages or change how they
// show: open an address (Ctrl+O, Ctrl+L), a new window or tab (Ctrl+N,
// Ctrl+T), reload (F5, Ctrl+F5, Ctrl+R, the keyboard's refresh key), print,
// save, find (Ctrl+P, Ctrl+S, Ctrl+F, F3), zoom (Ctrl with plus, minus or 0,
// Ctrl with the wheel), full screen (F11), the developer tools (F12), the
// browser's bars and pages (Ctrl+B, D, E, H, I, J, K, W, Alt+Home, the
// keyboard's search, favourites and home keys). controlDown and altDown are
// the keys' state when the message was posted. Ctrl with Alt (AltGr) is left
// alone. The host answers such a message as consumed.
bool IsCommandInput(const ::MSG& message, bool controlDown, bool altDown);

}  // namespace os::win32
