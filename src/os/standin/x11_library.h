// Xlib, loaded on first use. Only a program that looks for other programs'
// windows or asks for the keyboard's state with a display at hand needs the
// X server; a quiet install does neither, so it does not pay for loading
// libX11 and its dependencies at start (docs/performance.md), as the
// desktop module is loaded only for the first window.
#pragma once

// The seam's headers come first: Xlib defines short names as macros.
#include "os/types.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace standin {

// The Xlib calls the stand-in makes, by their own names.
struct Xlib {
  decltype(&::XOpenDisplay) XOpenDisplay;
  decltype(&::XCloseDisplay) XCloseDisplay;
  decltype(&::XSync) XSync;
  decltype(&::XSetErrorHandler) XSetErrorHandler;
  decltype(&::XFree) XFree;
  decltype(&::XGetClassHint) XGetClassHint;
  decltype(&::XInternAtom) XInternAtom;
  decltype(&::XGetWindowProperty) XGetWindowProperty;
  decltype(&::XFetchName) XFetchName;
  decltype(&::XQueryTree) XQueryTree;
  decltype(&::XGetWindowAttributes) XGetWindowAttributes;
  decltype(&::XSendEvent) XSendEvent;
  decltype(&::XQueryKeymap) XQueryKeymap;
  decltype(&::XKeysymToKeycode) XKeysymToKeycode;
};

// A connection to the display DISPLAY names and the calls to use on it;
// none (display() null) when DISPLAY is unset or empty, libX11 cannot be
// loaded, or the server cannot be reached.
class XConnection {
 public:
  XConnection();
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  Display* display() const { return display_; }
  // Valid while display() is not null.
  const Xlib& x() const { return *xlib_; }

 private:
  const Xlib* xlib_ = nullptr;
  Display* display_ = nullptr;
};

}  // namespace standin
