// The program's own windows on the stand-in, as the rest of the desktop
// reaches them: GTK start-up, the widgets behind a window handle, and the
// per-thread message queues.
//
// A window is a heap object behind a small integer handle (never reused, and
// below the tag bit of foreign X11 handles). A top-level window is a GtkWindow
// holding a GtkFixed; a child window is a GtkFixed inside its parent's one.
// The GtkFixed is the window's client area.
#pragma once

#include <gtk/gtk.h>

#include "os/standin/desktop.h"
#include "os/windowing.h"

namespace standin {

// Initialises GTK on first use (X11 only: placement and the foreign-window
// calls need it). False when no display can be opened. The first thread that
// succeeds is the GTK thread; its message queue waits in GLib's main context.
bool EnsureGtk();
bool IsGtkThread();

// True for a live window of this process (any thread).
bool IsOwnWindow(os::HWND window);
// The GtkFixed that is the window's client area; null for a bad handle.
GtkWidget* ClientAreaOf(os::HWND window);

// The screen's dots per inch (GetDeviceCaps LOGPIXELSY of the screen).
int ScreenDpi();

// The image behind an icon handle of LoadIconResource; null for a bad one.
GdkPixbuf* PixbufOfIcon(os::HICON icon);

}  // namespace standin
