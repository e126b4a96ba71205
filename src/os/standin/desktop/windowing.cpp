// The program's own windows on the stand-in, over GTK 3.
//
// What the model keeps and what it leaves out:
// - A window's rectangle is the one the program gave (CreateWindowExW,
//   SetWindowPos); GetWindowRect reports it, not what a window manager made
//   of it. A top-level window's rectangle is its outer one, as on Windows:
//   its client area is smaller by the caption (SM_CYCAPTION) and a dialog
//   frame on each side (SM_CXDLGFRAME, SM_CYDLGFRAME), the metrics of the
//   Windows version the machine plays (system_metrics.cpp). The GtkWindow
//   is made that client size; the window manager draws its own frame around
//   it, whose size is its own.
// - A top-level window is not resizable and has no close button (only
//   WS_DLGFRAME windows exist); closing it from the window manager sends
//   WM_CLOSE, as the system menu's Close would.
// - Messages sent by the system: WM_NCCREATE and WM_CREATE (with the
//   CREATESTRUCTW) during CreateWindowExW, then WM_SIZE; WM_SIZE again when
//   SetWindowPos changes the size; WM_SETFOCUS and WM_KILLFOCUS; WM_DESTROY
//   from DestroyWindow, to the window and then to its children; WM_CLOSE
//   through DefWindowProcW to DestroyWindow. Nothing is painted by the
//   program (the widgets draw themselves), so WM_ERASEBKGND is never sent.
// - Z-order is not kept: SetWindowPos ignores insertAfter.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os/files.h"
#include "os/standin/desktop/gtk_message_queue.h"
#include "os/standin/desktop/gtk_windowing.h"
#include "os/standin/text_encoding.h"
#include "os/windowing.h"

namespace standin {

using os::HWND;
using os::LONG;
using os::LPARAM;
using os::LRESULT;
using os::UINT;
using os::WPARAM;

namespace {

// Error codes (winerror.h) that only the windowing calls give.

constexpr UINT kWmKillFocus = 0x0008;
constexpr WPARAM kSizeRestored = 0;
constexpr int kSwShowMinimized = 2;
constexpr int kSwShowNoActivate = 4;
constexpr int kSwMinimize = 6;
constexpr int kSwShowMinNoActive = 7;
constexpr int kSwShowNa = 8;
constexpr int kSwForceMinimize = 11;

struct WindowClass {
  os::ATOM atom = 0;
  std::u16string name;
  os::WNDPROC proc = nullptr;
  os::HICON icon = nullptr;
  os::HICON smallIcon = nullptr;
};

struct Window {
  HWND handle = nullptr;
  const WindowClass* windowClass = nullptr;
  os::WNDPROC proc = nullptr;
  os::LONG_PTR userData = 0;
  os::DWORD style = 0;
  HWND parent = nullptr;
  std::vector<HWND> children;
  // Screen coordinates for a top-level window, the parent's client
  // coordinates for a child.
  os::RECT rect{};
  // What the frame takes on each side of the rectangle: the caption and the
  // dialog frame of a top-level window, nothing for a child.
  os::RECT frame{};
  bool visible = false;
  bool destroying = false;
  GtkWidget* widget = nullptr;  // the GtkWindow, or a child's GtkFixed
  GtkWidget* client = nullptr;  // the GtkFixed of the client area
  std::shared_ptr<MessageQueue> queue;
  std::thread::id owner;
};

// The tables are read by any thread (PostMessageW); a window's fields are
// used by its owner thread only, and its queue never changes. They are never
// destroyed: a worker thread may still post while the process exits, and
// must find no window rather than a destroyed table.
std::mutex& tableMutex = *new std::mutex;
auto& windows = *new std::map<std::uintptr_t, std::unique_ptr<Window>>;
auto& classes = *new std::vector<std::unique_ptr<WindowClass>>;
std::uintptr_t lastHandle = 0x10000;
os::ATOM lastAtom = 0xC000;

std::mutex gtkMutex;
bool gtkTried = false;
bool gtkReady = false;
std::thread::id gtkThread;

thread_local HWND focusWindow = nullptr;

Window* Find(HWND handle) {
  std::lock_guard<std::mutex> lock(tableMutex);
  auto found = windows.find(reinterpret_cast<std::uintptr_t>(handle));
  return found != windows.end() ? found->second.get() : nullptr;
}

Window* FindOrFail(HWND handle) {
  Window* window = Find(handle);
  if (window == nullptr) os::SetLastError(os::ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

char16_t FoldCase(char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; }

// Class names, like atom names, compare without regard to case.
bool SameName(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

const WindowClass* FindClass(os::LPCWSTR name) {
  std::lock_guard<std::mutex> lock(tableMutex);
  for (const auto& windowClass : classes) {
    if (os::IsIntResource(name) ? windowClass->atom == os::IntResourceId(name)
                                : SameName(windowClass->name, name)) {
      return windowClass.get();
    }
  }
  return nullptr;
}

// Every top-level window is an overlapped one, which Windows always gives a
// caption, and a dialog frame with it.
os::RECT FrameOf(bool child) {
  if (child) return os::RECT{};
  const int cx = os::desktop::GetSystemMetrics(os::SM_CXDLGFRAME);
  const int cy = os::desktop::GetSystemMetrics(os::SM_CYDLGFRAME);
  return os::RECT{cx, cy + os::desktop::GetSystemMetrics(os::SM_CYCAPTION), cx, cy};
}

int ClientWidth(const Window& window) {
  return std::max<LONG>(
      window.rect.right - window.rect.left - window.frame.left - window.frame.right, 0);
}

int ClientHeight(const Window& window) {
  return std::max<LONG>(
      window.rect.bottom - window.rect.top - window.frame.top - window.frame.bottom, 0);
}

LPARAM SizeParam(const Window& window) {
  const auto width = static_cast<std::uint32_t>(ClientWidth(window)) & 0xFFFF;
  const auto height = static_cast<std::uint32_t>(ClientHeight(window)) & 0xFFFF;
  return static_cast<LPARAM>(width | (height << 16));
}

LRESULT Send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  os::WNDPROC proc = nullptr;
  return WindowProcOf(handle, &proc) ? proc(handle, message, wParam, lParam) : 0;
}

bool IsWithin(HWND handle, HWND ancestor) {
  for (Window* window = Find(handle); window != nullptr; window = Find(window->parent)) {
    if (window->handle == ancestor) return true;
  }
  return false;
}

// The screen position of a window's client area.
os::POINT ClientOrigin(const Window& window) {
  os::POINT origin{window.rect.left + window.frame.left, window.rect.top + window.frame.top};
  if (window.parent != nullptr) {
    if (const Window* parent = Find(window.parent)) {
      const os::POINT parentOrigin = ClientOrigin(*parent);
      origin.x += parentOrigin.x;
      origin.y += parentOrigin.y;
    }
  }
  return origin;
}

// Pixbufs of the class icons, large first; GTK picks the size it needs.
void SetIcons(GtkWindow* gtkWindow, const WindowClass& windowClass) {
  GList* icons = nullptr;
  for (os::HICON icon : {windowClass.icon, windowClass.smallIcon}) {
    if (GdkPixbuf* pixbuf = PixbufOfIcon(icon)) icons = g_list_append(icons, pixbuf);
  }
  if (icons != nullptr) {
    gtk_window_set_icon_list(gtkWindow, icons);
    g_list_free(icons);
  }
}

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer handle) {
  Send(static_cast<HWND>(handle), os::WM_CLOSE, 0, 0);
  return TRUE;  // the window goes only when the program destroys it
}

// Activation gives the keyboard focus to the top-level window itself, as
// DefWindowProc's WM_ACTIVATE does; its handler may pass it on to a child.
gboolean OnFocusIn(GtkWidget*, GdkEvent*, gpointer handle) {
  if (!IsWithin(focusWindow, static_cast<HWND>(handle)))
    os::desktop::SetFocus(static_cast<HWND>(handle));
  return FALSE;
}

gboolean OnFocusOut(GtkWidget*, GdkEvent*, gpointer handle) {
  if (focusWindow != nullptr && IsWithin(focusWindow, static_cast<HWND>(handle))) {
    os::desktop::SetFocus(nullptr);
  }
  return FALSE;
}

void MakeTopLevelWidgets(Window& window, const std::u16string& title, HWND owner) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtkWindow = GTK_WINDOW(widget);
  gtk_window_set_title(gtkWindow, Utf16ToUtf8(title).c_str());
  gtk_window_set_resizable(gtkWindow, FALSE);
  gtk_window_set_deletable(gtkWindow, FALSE);
  SetIcons(gtkWindow, *window.windowClass);
  if (Window* ownerWindow = Find(owner)) {
    gtk_window_set_transient_for(gtkWindow, GTK_WINDOW(ownerWindow->widget));
  }
  GtkWidget* client = gtk_fixed_new();
  gtk_widget_set_size_request(client, ClientWidth(window), ClientHeight(window));
  gtk_container_add(GTK_CONTAINER(widget), client);
  gtk_widget_show(client);
  gtk_window_move(gtkWindow, window.rect.left, window.rect.top);
  gpointer handle = window.handle;
  g_signal_connect(widget, "delete-event", G_CALLBACK(OnDeleteEvent), handle);
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(OnFocusIn), handle);
  g_signal_connect(widget, "focus-out-event", G_CALLBACK(OnFocusOut), handle);
  window.widget = widget;
  window.client = client;
}

void MakeChildWidgets(Window& window, const Window& parent) {
  GtkWidget* client = gtk_fixed_new();
  gtk_widget_set_size_request(client, ClientWidth(window), ClientHeight(window));
  gtk_fixed_put(GTK_FIXED(parent.client), client, window.rect.left, window.rect.top);
  window.widget = client;
  window.client = client;
}

// WM_DESTROY to the window, then to each of its children, deepest last.
void SendDestroy(HWND handle) {
  Send(handle, os::WM_DESTROY, 0, 0);
  Window* window = Find(handle);
  if (window == nullptr) return;
  const std::vector<HWND> children = window->children;
  for (HWND child : children) SendDestroy(child);
}

void Forget(HWND handle) {
  Window* window = Find(handle);
  if (window == nullptr) return;
  const std::vector<HWND> children = window->children;
  for (HWND child : children) Forget(child);
  if (focusWindow == handle) focusWindow = nullptr;
  window->queue->Drop(handle);
  std::lock_guard<std::mutex> lock(tableMutex);
  windows.erase(reinterpret_cast<std::uintptr_t>(handle));
}

void MarkDestroying(Window& window) {
  window.destroying = true;
  for (HWND child : window.children) {
    if (Window* childWindow = Find(child)) MarkDestroying(*childWindow);
  }
}

// The named cursors of the system; the handle is the address of one.
struct Cursor {
  const char* gdkName;
  GdkCursor* gdkCursor = nullptr;
};
Cursor arrowCursor{"default"};
Cursor waitCursor{"wait"};
// Per thread, as Windows keeps it with each thread's input state; only the
// GTK thread's shows on the windows.
thread_local os::HCURSOR currentCursor = nullptr;

GdkCursor* GdkCursorOf(os::HCURSOR handle) {
  auto* cursor = reinterpret_cast<Cursor*>(handle);
  if (cursor == nullptr) return nullptr;
  if (cursor->gdkCursor == nullptr) {
    cursor->gdkCursor = gdk_cursor_new_from_name(gdk_display_get_default(), cursor->gdkName);
  }
  return cursor->gdkCursor;
}

// On the window and every GdkWindow inside it: the browser view keeps its
// own, which would hide the top-level window's.
void ApplyCursor(GdkWindow* gdkWindow, GdkCursor* cursor) {
  gdk_window_set_cursor(gdkWindow, cursor);
  GList* children = gdk_window_get_children(gdkWindow);
  for (GList* child = children; child != nullptr; child = child->next) {
    ApplyCursor(static_cast<GdkWindow*>(child->data), cursor);
  }
  g_list_free(children);
}

}  // namespace

bool EnsureGtk() {
  std::lock_guard<std::mutex> lock(gtkMutex);
  if (!gtkTried) {
    gtkTried = true;
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
      // Placing windows and finding other programs' windows need X11, also
      // under a Wayland session (through its X server).
      gdk_set_allowed_backends("x11");
      gtkReady = gtk_init_check(nullptr, nullptr) != FALSE;
    }
    if (gtkReady) {
      gtkThread = std::this_thread::get_id();
      DispatchPostedMessagesInModalLoops();
    }
  }
  return gtkReady;
}

bool IsGtkThread() {
  std::lock_guard<std::mutex> lock(gtkMutex);
  return gtkReady && gtkThread == std::this_thread::get_id();
}

bool IsOwnWindow(HWND window) { return Find(window) != nullptr; }

GtkWidget* ClientAreaOf(HWND window) {
  Window* found = Find(window);
  return found != nullptr ? found->client : nullptr;
}

std::shared_ptr<MessageQueue> QueueOfWindow(HWND window) {
  std::lock_guard<std::mutex> lock(tableMutex);
  auto found = windows.find(reinterpret_cast<std::uintptr_t>(window));
  return found != windows.end() ? found->second->queue : nullptr;
}

bool WindowProcOf(HWND window, os::WNDPROC* proc) {
  Window* found = Find(window);
  if (found == nullptr) return false;
  *proc = found->proc;
  return true;
}

}  // namespace standin

namespace os::desktop {

using standin::Find;
using standin::FindOrFail;
using standin::Window;

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXW) ||
      windowClass->lpszClassName == nullptr || windowClass->lpfnWndProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (IsIntResource(windowClass->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (standin::FindClass(windowClass->lpszClassName) != nullptr) {
    SetLastError(os::ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto registered = std::make_unique<standin::WindowClass>();
  registered->name = windowClass->lpszClassName;
  registered->proc = windowClass->lpfnWndProc;
  registered->icon = windowClass->hIcon;
  registered->smallIcon =
      windowClass->hIconSm != nullptr ? windowClass->hIconSm : windowClass->hIcon;
  std::lock_guard<std::mutex> lock(standin::tableMutex);
  registered->atom = ++standin::lastAtom;
  standin::classes.push_back(std::move(registered));
  return standin::classes.back()->atom;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param) {
  const standin::WindowClass* windowClass =
      className != nullptr ? standin::FindClass(className) : nullptr;
  if (windowClass == nullptr) {
    SetLastError(os::ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  const bool child = (style & WS_CHILD) != 0;
  Window* parentWindow = nullptr;
  if (child) {
    if (parent == nullptr) {
      SetLastError(os::ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    parentWindow = FindOrFail(parent);
    if (parentWindow == nullptr) return nullptr;
  } else if (!standin::EnsureGtk()) {
    // No display to show a window on.
    SetLastError(os::ERROR_NOT_SUPPORTED);
    return nullptr;
  }

  auto window = std::make_unique<Window>();
  window->windowClass = windowClass;
  window->proc = windowClass->proc;
  window->style = style;
  window->parent = child ? parent : nullptr;
  window->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  window->frame = standin::FrameOf(child);
  window->queue = standin::MessageQueue::OfThisThread();
  window->owner = std::this_thread::get_id();
  HWND handle = nullptr;
  {
    std::lock_guard<std::mutex> lock(standin::tableMutex);
    standin::lastHandle += 2;
    handle = reinterpret_cast<HWND>(standin::lastHandle);
    window->handle = handle;
    standin::windows[standin::lastHandle] = std::move(window);
  }
  Window* created = Find(handle);
  const std::u16string title = windowName != nullptr ? windowName : u"";
  if (child) {
    standin::MakeChildWidgets(*created, *parentWindow);
    parentWindow->children.push_back(handle);
  } else {
    standin::MakeTopLevelWidgets(*created, title, parent);
  }

  CREATESTRUCTW create{
      param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
      windowName, className, exStyle};
  if (standin::Send(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0) {
    // Refused before it was created: no WM_DESTROY.
    created->destroying = true;
    GtkWidget* widget = created->widget;
    if (parentWindow != nullptr) std::erase(parentWindow->children, handle);
    standin::Forget(handle);
    gtk_widget_destroy(widget);
    return nullptr;
  }
  if (standin::Send(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    desktop::DestroyWindow(handle);
    return nullptr;
  }
  created = Find(handle);
  if (created == nullptr) return nullptr;  // destroyed by its own WM_CREATE
  standin::Send(handle, WM_SIZE, standin::kSizeRestored, standin::SizeParam(*created));
  if ((style & WS_VISIBLE) != 0 && desktop::IsWindow(handle)) desktop::ShowWindow(handle, SW_SHOW);
  return handle;
}

BOOL DestroyWindow(HWND handle) {
  Window* window = FindOrFail(handle);
  if (window == nullptr) return 0;
  if (window->owner != std::this_thread::get_id()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  if (window->destroying) return 1;
  standin::MarkDestroying(*window);
  standin::SendDestroy(handle);
  window = Find(handle);
  if (window == nullptr) return 1;
  GtkWidget* widget = window->widget;
  if (Window* parent = Find(window->parent)) std::erase(parent->children, handle);
  standin::Forget(handle);
  gtk_widget_destroy(widget);
  return 1;
}

BOOL IsWindow(HWND window) { return standin::IsOwnWindow(window) ? 1 : 0; }

BOOL ShowWindow(HWND handle, int command) {
  Window* window = FindOrFail(handle);
  if (window == nullptr) return 0;
  const BOOL wasVisible = window->visible ? 1 : 0;
  if (command == SW_HIDE) {
    window->visible = false;
    gtk_widget_hide(window->widget);
    return wasVisible;
  }
  window->visible = true;
  gtk_widget_show(window->widget);
  if (window->parent == nullptr) {
    GtkWindow* gtkWindow = GTK_WINDOW(window->widget);
    switch (command) {
      case standin::kSwShowMinimized:
      case standin::kSwMinimize:
      case standin::kSwShowMinNoActive:
      case standin::kSwForceMinimize:
        gtk_window_iconify(gtkWindow);
        break;
      case standin::kSwShowNoActivate:
      case standin::kSwShowNa:
        break;
      default:
        // Showing activates: raised and given the keyboard focus.
        gtk_window_present(gtkWindow);
        break;
    }
  }
  return wasVisible;
}

BOOL IsWindowVisible(HWND handle) {
  for (Window* window = Find(handle); window != nullptr; window = Find(window->parent)) {
    if (!window->visible) return 0;
    if (window->parent == nullptr) return 1;
  }
  return 0;
}

BOOL SetWindowPos(HWND handle, HWND, int x, int y, int width, int height, UINT flags) {
  Window* window = FindOrFail(handle);
  if (window == nullptr) return 0;
  RECT rect = window->rect;
  if ((flags & SWP_NOMOVE) == 0) {
    rect.right += x - rect.left;
    rect.bottom += y - rect.top;
    rect.left = x;
    rect.top = y;
  }
  if ((flags & SWP_NOSIZE) == 0) {
    rect.right = rect.left + std::max(width, 0);
    rect.bottom = rect.top + std::max(height, 0);
  }
  const bool moved = rect.left != window->rect.left || rect.top != window->rect.top;
  const bool resized = rect.right - rect.left != window->rect.right - window->rect.left ||
                       rect.bottom - rect.top != window->rect.bottom - window->rect.top;
  window->rect = rect;
  if (resized) {
    gtk_widget_set_size_request(window->client, standin::ClientWidth(*window),
                                standin::ClientHeight(*window));
  }
  if (moved) {
    if (window->parent == nullptr) {
      gtk_window_move(GTK_WINDOW(window->widget), rect.left, rect.top);
    } else if (Window* parent = Find(window->parent)) {
      gtk_fixed_move(GTK_FIXED(parent->client), window->widget, rect.left, rect.top);
    }
  }
  if (resized) {
    standin::Send(handle, WM_SIZE, standin::kSizeRestored, standin::SizeParam(*window));
  }
  return 1;
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
  Window* window = FindOrFail(handle);
  if (window == nullptr || rect == nullptr) return 0;
  POINT origin{window->rect.left, window->rect.top};
  if (Window* parent = Find(window->parent)) {
    const POINT parentOrigin = standin::ClientOrigin(*parent);
    origin.x += parentOrigin.x;
    origin.y += parentOrigin.y;
  }
  *rect = RECT{origin.x, origin.y, origin.x + (window->rect.right - window->rect.left),
               origin.y + (window->rect.bottom - window->rect.top)};
  return 1;
}

BOOL GetClientRect(HWND handle, RECT* rect) {
  Window* window = FindOrFail(handle);
  if (window == nullptr || rect == nullptr) return 0;
  *rect = RECT{0, 0, standin::ClientWidth(*window), standin::ClientHeight(*window)};
  return 1;
}

HWND SetFocus(HWND handle) {
  HWND previous = Find(standin::focusWindow) != nullptr ? standin::focusWindow : nullptr;
  if (handle != nullptr && FindOrFail(handle) == nullptr) return nullptr;
  if (handle == previous) return previous;
  standin::focusWindow = handle;
  if (previous != nullptr) {
    standin::Send(previous, standin::kWmKillFocus, reinterpret_cast<WPARAM>(handle), 0);
  }
  if (handle != nullptr) {
    standin::Send(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  }
  return previous;
}

LONG_PTR SetWindowLongPtrW(HWND handle, int index, LONG_PTR value) {
  Window* window = FindOrFail(handle);
  if (window == nullptr) return 0;
  if (index != GWLP_USERDATA) {
    SetLastError(os::ERROR_INVALID_INDEX);
    return 0;
  }
  return std::exchange(window->userData, value);
}

LONG_PTR GetWindowLongPtrW(HWND handle, int index) {
  Window* window = FindOrFail(handle);
  if (window == nullptr) return 0;
  if (index != GWLP_USERDATA) {
    SetLastError(os::ERROR_INVALID_INDEX);
    return 0;
  }
  return window->userData;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_NCCREATE:
      return 1;
    case WM_CLOSE:
      desktop::DestroyWindow(window);
      return 0;
    default:
      return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT, void* data, UINT) {
  if (action != SPI_GETWORKAREA || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!standin::EnsureGtk()) {
    SetLastError(os::ERROR_NOT_SUPPORTED);
    return 0;
  }
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) {
    SetLastError(os::ERROR_NOT_SUPPORTED);
    return 0;
  }
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  *static_cast<RECT*>(data) = RECT{area.x, area.y, area.x + area.width, area.y + area.height};
  return 1;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (instance == nullptr && IsIntResource(name)) {
    if (name == IDC_ARROW) return reinterpret_cast<HCURSOR>(&standin::arrowCursor);
    if (name == IDC_WAIT) return reinterpret_cast<HCURSOR>(&standin::waitCursor);
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = std::exchange(standin::currentCursor, cursor);
  if (!standin::IsGtkThread()) return previous;
  GdkCursor* gdkCursor = standin::GdkCursorOf(cursor);
  std::vector<GtkWidget*> topLevels;
  {
    std::lock_guard<std::mutex> lock(standin::tableMutex);
    for (const auto& [handle, window] : standin::windows) {
      if (window->parent == nullptr && !window->destroying) topLevels.push_back(window->widget);
    }
  }
  for (GtkWidget* widget : topLevels) {
    if (GdkWindow* gdkWindow = gtk_widget_get_window(widget)) {
      standin::ApplyCursor(gdkWindow, gdkCursor);
    }
  }
  // The program may be busy for a while before the loop runs again.
  gdk_display_flush(gdk_display_get_default());
  return previous;
}

}  // namespace os::desktop
