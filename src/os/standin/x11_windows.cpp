#include "os/standin/x11_windows.h"

// The seam's headers come before Xlib, which defines short names as macros.
#include "os/files.h"
#include "os/standin/text_encoding.h"
#include "os/window.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "os/standin/x11_library.h"

namespace standin {

namespace {

constexpr std::uintptr_t kForeignTag = std::uintptr_t{1} << 62;  // no user-space address has it
constexpr std::uintptr_t kXidMask = (std::uintptr_t{1} << 29) - 1;

os::HWND HandleOf(Window window) {
  return reinterpret_cast<os::HWND>(kForeignTag | static_cast<std::uintptr_t>(window));
}

Window WindowOf(os::HWND handle) {
  return static_cast<Window>(reinterpret_cast<std::uintptr_t>(handle) & kXidMask);
}

// X errors about windows that vanish while we look are expected; Xlib's
// default handler would end the program. The handler is process-wide, so
// one connection at a time swaps it in.
std::mutex errorLock;
bool errorSeen = false;

int NoteError(Display*, XErrorEvent*) {
  errorSeen = true;
  return 0;
}

class Connection {
 public:
  Connection() {
    if (x11_.display() != nullptr) {
      guard_ = std::unique_lock<std::mutex>(errorLock);
      errorSeen = false;
      previous_ = x().XSetErrorHandler(NoteError);
    }
  }
  ~Connection() {
    if (x11_.display() != nullptr) {
      x().XSync(x11_.display(), False);
      x().XSetErrorHandler(previous_);
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* display() const { return x11_.display(); }
  const Xlib& x() const { return x11_.x(); }

  // Whether the requests so far raised an error.
  bool Failed() {
    x().XSync(x11_.display(), False);
    bool failed = errorSeen;
    errorSeen = false;
    return failed;
  }

 private:
  XConnection x11_;
  std::unique_lock<std::mutex> guard_;
  XErrorHandler previous_ = nullptr;
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return text;
}

bool ClassMatches(const Xlib& x, Display* display, Window window, const std::string& wanted) {
  XClassHint hint{};
  if (x.XGetClassHint(display, window, &hint) == 0) {
    return false;
  }
  bool match = (hint.res_class != nullptr && Lower(hint.res_class) == wanted) ||
               (hint.res_name != nullptr && Lower(hint.res_name) == wanted);
  if (hint.res_class != nullptr) x.XFree(hint.res_class);
  if (hint.res_name != nullptr) x.XFree(hint.res_name);
  return match;
}

bool HasClass(const Xlib& x, Display* display, Window window) {
  XClassHint hint{};
  if (x.XGetClassHint(display, window, &hint) == 0) {
    return false;
  }
  if (hint.res_class != nullptr) x.XFree(hint.res_class);
  if (hint.res_name != nullptr) x.XFree(hint.res_name);
  return true;
}

std::string TitleOf(const Xlib& x, Display* display, Window window) {
  Atom utf8 = x.XInternAtom(display, "UTF8_STRING", False);
  Atom netName = x.XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (x.XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
      data != nullptr && type == utf8) {
    title.assign(reinterpret_cast<char*>(data), count);
  } else {
    char* name = nullptr;
    if (x.XFetchName(display, window, &name) != 0 && name != nullptr) {
      title = name;
      x.XFree(name);
    }
  }
  if (data != nullptr) x.XFree(data);
  return title;
}

std::vector<Window> ChildrenOf(const Xlib& x, Display* display, Window parent) {
  Window root = 0;
  Window parentOut = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> result;
  if (x.XQueryTree(display, parent, &root, &parentOut, &children, &count) != 0) {
    result.assign(children, children + count);
  }
  if (children != nullptr) x.XFree(children);
  return result;
}

// The top-level windows of every client, topmost first. Under a window
// manager a client's window sits inside the manager's frame; the window
// that carries WM_CLASS is the client's.
std::vector<Window> TopLevelWindows(const Xlib& x, Display* display) {
  std::vector<Window> result;
  std::vector<Window> stack = ChildrenOf(x, display, DefaultRootWindow(display));
  // XQueryTree lists bottom to top; Windows enumerates top to bottom.
  std::reverse(stack.begin(), stack.end());
  for (Window window : stack) {
    if (HasClass(x, display, window)) {
      result.push_back(window);
      continue;
    }
    std::vector<Window> inner = ChildrenOf(x, display, window);
    std::reverse(inner.begin(), inner.end());
    for (Window child : inner) {
      if (HasClass(x, display, child)) {
        result.push_back(child);
      }
    }
  }
  return result;
}

// The windows the last search for each class and title found, in its
// order. A window that closed since (a browser window that obeyed our
// WM_CLOSE at once) still marks its place, so that "the next one after it"
// keeps its meaning.
std::mutex lastLock;
std::map<std::string, std::vector<Window>> lastFound;

}  // namespace

bool IsForeignWindow(os::HWND window) {
  auto value = reinterpret_cast<std::uintptr_t>(window);
  return (value & ~kXidMask) == kForeignTag && (value & kXidMask) != 0;
}

os::HWND FindForeignWindow(os::HWND after, const std::u16string& className,
                           const std::u16string* title) {
  Connection connection;
  Display* display = connection.display();
  if (display == nullptr) {
    return nullptr;
  }
  const Xlib& x = connection.x();
  const std::string wanted = Lower(Utf16ToUtf8(className));
  std::vector<Window> found;
  for (Window window : TopLevelWindows(x, display)) {
    if (ClassMatches(x, display, window, wanted) &&
        (title == nullptr || TitleOf(x, display, window) == Utf16ToUtf8(*title))) {
      found.push_back(window);
    }
  }
  connection.Failed();  // windows that vanished meanwhile are simply missing

  std::lock_guard<std::mutex> guard(lastLock);
  std::vector<Window>& last =
      lastFound[wanted + '\n' + (title != nullptr ? Utf16ToUtf8(*title) : std::string())];
  std::vector<Window> order = found;
  if (after != nullptr) {
    Window previous = WindowOf(after);
    auto here = std::find(found.begin(), found.end(), previous);
    auto there = std::find(last.begin(), last.end(), previous);
    if (here != found.end()) {
      order.assign(here + 1, found.end());
    } else if (IsForeignWindow(after) && there != last.end()) {
      // Gone since: the windows that followed it last time and are still there.
      order.clear();
      for (auto next = there + 1; next != last.end(); ++next) {
        if (std::find(found.begin(), found.end(), *next) != found.end()) {
          order.push_back(*next);
        }
      }
      return order.empty() ? nullptr : HandleOf(order.front());
    } else {
      os::SetLastError(os::ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  last = found;
  return order.empty() ? nullptr : HandleOf(order.front());
}

os::BOOL PostToForeignWindow(os::HWND handle, os::UINT message) {
  Connection connection;
  Display* display = connection.display();
  if (display == nullptr || !IsForeignWindow(handle)) {
    os::SetLastError(os::ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const Xlib& x = connection.x();
  Window window = WindowOf(handle);
  XWindowAttributes attributes{};
  if (x.XGetWindowAttributes(display, window, &attributes) == 0 || connection.Failed()) {
    os::SetLastError(os::ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (message != os::WM_CLOSE) {
    return 1;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = x.XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(x.XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  x.XSendEvent(display, window, False, NoEventMask, &event);
  if (connection.Failed()) {
    os::SetLastError(os::ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return 1;
}

}  // namespace standin
