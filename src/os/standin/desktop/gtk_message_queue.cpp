// The thread's message queue and loop on the stand-in.
//
// Each thread has one queue: a mutex-guarded list of posted messages that any
// thread may append to. The GTK thread waits for messages inside GLib's main
// context, so that GTK input and the browser control's events are handled
// while the loop waits, the way Windows dispatches sent messages inside
// GetMessage; a post from another thread wakes that context. Other threads
// wait on a condition variable.
//
// Keyboard and mouse input never reaches the queue: GTK delivers it to the
// widgets directly (the browser view handles Tab, Enter and space itself), so
// pre-translation in the loop sees none of it and TranslateMessage has
// nothing to translate.
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

#include "os/files.h"
#include "os/standin/desktop/gtk_message_queue.h"
#include "os/standin/desktop/gtk_windowing.h"
#include "os/windowing.h"

namespace standin {

using os::HWND;
using os::MSG;
using os::UINT;

namespace {

// GetMessage's filter for the thread's own messages (window handle -1).
HWND const kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

// The main-loop depth at which the GTK thread's GetMessageW waits, or -1
// when it is not waiting. A loop run deeper than that (a modal dialog's,
// started from a handler) is a modal loop.
thread_local int waitingDepth = -1;

os::DWORD TickCount() { return static_cast<os::DWORD>(g_get_monotonic_time() / 1000); }

}  // namespace

std::shared_ptr<MessageQueue> MessageQueue::OfThisThread() {
  thread_local std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
  return queue;
}

void MessageQueue::Post(const MSG& message) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(message);
  }
  posted_.notify_all();
  // Harmless when the owner does not wait in GLib: the next poll of the
  // context returns at once, and nothing else polls it.
  g_main_context_wakeup(nullptr);
}

void MessageQueue::Drop(HWND window) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(messages_, [window](const MSG& message) { return message.hwnd == window; });
}

void MessageQueue::Quit(int exitCode) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    quitCode_ = exitCode;
  }
  posted_.notify_all();
  g_main_context_wakeup(nullptr);
}

bool MessageQueue::Passes(const MSG& message, HWND window, UINT first, UINT last) const {
  if (window == kThreadMessagesOnly) {
    if (message.hwnd != nullptr) return false;
  } else if (window != nullptr && message.hwnd != window) {
    return false;
  }
  return (first == 0 && last == 0) || (message.message >= first && message.message <= last);
}

bool MessageQueue::ReadyLocked(HWND window, UINT first, UINT last) const {
  return quit_ || std::any_of(messages_.begin(), messages_.end(), [&](const MSG& message) {
           return Passes(message, window, first, last);
         });
}

bool MessageQueue::Take(HWND window, UINT first, UINT last, MSG* message) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = std::find_if(messages_.begin(), messages_.end(),
                            [&](const MSG& queued) { return Passes(queued, window, first, last); });
  if (found != messages_.end()) {
    *message = *found;
    messages_.erase(found);
    return true;
  }
  // WM_QUIT is not a queued message but a flag, looked at only when nothing
  // else is there: messages posted after PostQuitMessage still come first.
  if (quit_) {
    quit_ = false;
    *message = MSG{nullptr, os::WM_QUIT, static_cast<os::WPARAM>(quitCode_), 0, TickCount(), {}};
    return true;
  }
  return false;
}

bool MessageQueue::TakeWindowMessage(MSG* message) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = std::find_if(messages_.begin(), messages_.end(),
                            [](const MSG& queued) { return queued.hwnd != nullptr; });
  if (found == messages_.end()) return false;
  *message = *found;
  messages_.erase(found);
  return true;
}

bool MessageQueue::HasWindowMessage() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(messages_.begin(), messages_.end(),
                     [](const MSG& queued) { return queued.hwnd != nullptr; });
}

void MessageQueue::Wait(HWND window, UINT first, UINT last) {
  std::unique_lock<std::mutex> lock(mutex_);
  posted_.wait(lock, [&] { return ReadyLocked(window, first, last); });
}

namespace {

// A GLib source on the GTK thread that is ready while a message for one of
// its windows is queued and a modal loop (not GetMessageW) runs the context.
// Thread messages and the quit flag stay for the real loop.
struct ModalDispatchSource {
  GSource base;
  MessageQueue* queue;
};

bool InModalLoop() { return waitingDepth < 0 || g_main_depth() > waitingDepth; }

gboolean ModalCheck(GSource* source) {
  return InModalLoop() && reinterpret_cast<ModalDispatchSource*>(source)->queue->HasWindowMessage();
}

gboolean ModalPrepare(GSource* source, gint* timeout) {
  *timeout = -1;
  return ModalCheck(source);
}

gboolean ModalDispatch(GSource* source, GSourceFunc, gpointer) {
  MSG message{};
  if (reinterpret_cast<ModalDispatchSource*>(source)->queue->TakeWindowMessage(&message)) {
    os::desktop::DispatchMessageW(&message);
  }
  return G_SOURCE_CONTINUE;
}

GSourceFuncs modalFuncs = {ModalPrepare, ModalCheck, ModalDispatch, nullptr, nullptr, nullptr};

}  // namespace

void DispatchPostedMessagesInModalLoops() {
  // The source and the queue live as long as the GTK thread, which is the
  // process's main thread.
  static std::shared_ptr<MessageQueue> queue = MessageQueue::OfThisThread();
  GSource* source = g_source_new(&modalFuncs, sizeof(ModalDispatchSource));
  reinterpret_cast<ModalDispatchSource*>(source)->queue = queue.get();
  g_source_set_name(source, "posted window messages");
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace standin

namespace os::desktop {

// PostMessageW for the program's own windows: appends to the queue of the
// thread that owns the window, or of the calling thread for a null window,
// and wakes that thread. FALSE (ERROR_INVALID_WINDOW_HANDLE) for a handle
// that is not a live window of ours.
BOOL PostToOwnWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<standin::MessageQueue> queue =
      window == nullptr ? standin::MessageQueue::OfThisThread() : standin::QueueOfWindow(window);
  if (queue == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  queue->Post(MSG{window, message, wParam, lParam, standin::TickCount(), {}});
  return 1;
}

BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  if (message == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (window != nullptr && window != standin::kThreadMessagesOnly &&
      !standin::IsOwnWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  std::shared_ptr<standin::MessageQueue> queue = standin::MessageQueue::OfThisThread();
  for (;;) {
    if (queue->Take(window, filterMin, filterMax, message)) {
      return message->message == WM_QUIT ? 0 : 1;
    }
    if (standin::IsGtkThread()) {
      const int outer = standin::waitingDepth;
      standin::waitingDepth = g_main_depth();
      g_main_context_iteration(nullptr, TRUE);
      standin::waitingDepth = outer;
    } else {
      queue->Wait(window, filterMin, filterMax);
    }
  }
}

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (message == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // What Windows would have queued by now: GTK's input and drawing, handled
  // where they come in, and the control's events.
  if (standin::IsGtkThread()) {
    for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i) {
      g_main_context_iteration(nullptr, FALSE);
    }
  }
  std::shared_ptr<standin::MessageQueue> queue = standin::MessageQueue::OfThisThread();
  if ((removeFlags & PM_REMOVE) == 0) {
    // Looking without taking is not something the program does.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return queue->Take(window, filterMin, filterMax, message) ? 1 : 0;
}

// Only key messages have a translation (WM_CHAR), and key input never comes
// through the queue on the stand-in.
BOOL TranslateMessage(const MSG*) { return 0; }

LRESULT DispatchMessageW(const MSG* message) {
  if (message == nullptr || message->hwnd == nullptr) return 0;
  WNDPROC proc = nullptr;
  if (!standin::WindowProcOf(message->hwnd, &proc)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return proc(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode) { standin::MessageQueue::OfThisThread()->Quit(exitCode); }

}  // namespace os::desktop
