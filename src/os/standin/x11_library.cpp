#include "os/standin/x11_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace standin {
namespace {

template <class Call>
bool Find(void* library, const char* name, Call* call) {
  *call = reinterpret_cast<Call>(::dlsym(library, name));
  return *call != nullptr;
}

// Loaded once and kept for the life of the process; null when libX11 or
// one of its calls is missing.
const Xlib* LoadXlib() {
  static std::once_flag once;
  static Xlib calls{};
  static const Xlib* loaded = nullptr;
  std::call_once(once, [] {
    void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      return;
    }
    bool all = Find(library, "XOpenDisplay", &calls.XOpenDisplay) &&
               Find(library, "XCloseDisplay", &calls.XCloseDisplay) &&
               Find(library, "XSync", &calls.XSync) &&
               Find(library, "XSetErrorHandler", &calls.XSetErrorHandler) &&
               Find(library, "XFree", &calls.XFree) &&
               Find(library, "XGetClassHint", &calls.XGetClassHint) &&
               Find(library, "XInternAtom", &calls.XInternAtom) &&
               Find(library, "XGetWindowProperty", &calls.XGetWindowProperty) &&
               Find(library, "XFetchName", &calls.XFetchName) &&
               Find(library, "XQueryTree", &calls.XQueryTree) &&
               Find(library, "XGetWindowAttributes", &calls.XGetWindowAttributes) &&
               Find(library, "XSendEvent", &calls.XSendEvent) &&
               Find(library, "XQueryKeymap", &calls.XQueryKeymap) &&
               Find(library, "XKeysymToKeycode", &calls.XKeysymToKeycode);
    loaded = all ? &calls : nullptr;
  });
  return loaded;
}

}  // namespace

XConnection::XConnection() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    return;
  }
  xlib_ = LoadXlib();
  if (xlib_ != nullptr) {
    display_ = xlib_->XOpenDisplay(name);
  }
}

XConnection::~XConnection() {
  if (display_ != nullptr) {
    xlib_->XCloseDisplay(display_);
  }
}

}  // namespace standin
