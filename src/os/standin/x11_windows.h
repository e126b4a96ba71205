// Top-level windows of other programs, seen through X11.
//
// A foreign window's handle is its X11 window id with a tag bit above every
// id the X protocol can give (ids have 29 bits), so it never collides with
// the handles of the program's own windows.
#pragma once

#include <string>

#include "os/types.h"

namespace standin {

bool IsForeignWindow(os::HWND window);

// The next top-level window after `after` (null: the first), topmost first,
// whose WM_CLASS class or instance name equals className without regard to
// case, and whose title equals title when one is given. Null when there is
// none or no display.
os::HWND FindForeignWindow(os::HWND after, const std::u16string& className,
                           const std::u16string* title);

// WM_CLOSE to a foreign window: the window manager's polite request to
// close (WM_DELETE_WINDOW), sent at once. Other messages have no X11 form;
// they are accepted for a window that exists and go nowhere.
os::BOOL PostToForeignWindow(os::HWND window, os::UINT message);

}  // namespace standin
