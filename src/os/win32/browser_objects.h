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

}  // namespace os::win32
