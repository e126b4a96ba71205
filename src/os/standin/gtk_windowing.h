// The program's own windows on the stand-in, as the rest of the stand-in
// reaches them: GTK start-up, the widgets behind a window handle, and the
// per-thread message queues.
//
// A window is a heap object behind a small integer handle (never reused, and
// below the tag bit of foreign X11 handles). A top-level window is a GtkWindow
// holding a GtkFixed; a child window is a GtkFixed inside its parent's one.
// The GtkFixed is the window's client area.
#pragma once

#include <gtk/gtk.h>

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

// PostMessageW for the program's own windows: appends to the queue of the
// thread that owns the window, or of the calling thread for a null window,
// and wakes that thread. FALSE (ERROR_INVALID_WINDOW_HANDLE) for a handle
// that is not a live window of ours.
os::BOOL PostToOwnWindow(os::HWND window, os::UINT message, os::WPARAM wParam, os::LPARAM lParam);

// The image behind an icon handle of LoadIconResource; null for a bad one.
GdkPixbuf* PixbufOfIcon(os::HICON icon);

}  // namespace standin
