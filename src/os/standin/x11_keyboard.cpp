#include "os/standin/x11_keyboard.h"

// The seam's headers come first: Xlib defines short names as macros.
#include "os/process.h"

#include <X11/keysym.h>

#include <initializer_list>

#include "os/standin/x11_library.h"

namespace standin {

bool KeyIsDown(int virtualKey) {
  KeySym left = NoSymbol;
  KeySym right = NoSymbol;
  switch (virtualKey) {
    case os::VK_SHIFT:
      left = XK_Shift_L;
      right = XK_Shift_R;
      break;
    case os::VK_CONTROL:
      left = XK_Control_L;
      right = XK_Control_R;
      break;
    case os::VK_MENU:
      left = XK_Alt_L;
      right = XK_Alt_R;
      break;
    default:
      return false;
  }
  // A connection of its own for each question: the answer is rare and
  // needed at once, and this way no thread shares a connection.
  XConnection connection;
  Display* display = connection.display();
  if (display == nullptr) {
    return false;
  }
  const Xlib& x = connection.x();
  char keys[32] = {};
  x.XQueryKeymap(display, keys);
  bool down = false;
  for (KeySym symbol : {left, right}) {
    KeyCode code = x.XKeysymToKeycode(display, symbol);
    if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) {
      down = true;
    }
  }
  return down;
}

}  // namespace standin
