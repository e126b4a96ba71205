// The per-thread message queue of the stand-in: what windowing.cpp and
// gtk_message_queue.cpp share.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "os/windowing.h"

namespace standin {

class MessageQueue {
 public:
  // The calling thread's queue, made on first use.
  static std::shared_ptr<MessageQueue> OfThisThread();

  // Any thread: appends and wakes the owner, wherever it waits.
  void Post(const os::MSG& message);
  // Any thread: forgets every queued message of the window.
  void Drop(os::HWND window);

  // The owner thread only.
  void Quit(int exitCode);
  // The first queued message that passes the filter; when none does and
  // PostQuitMessage has been called, WM_QUIT (which passes any filter).
  bool Take(os::HWND window, os::UINT first, os::UINT last, os::MSG* message);
  // The first queued message meant for a window, for modal loops.
  bool TakeWindowMessage(os::MSG* message);
  bool HasWindowMessage();
  // Waits, outside GLib, until Take may succeed.
  void Wait(os::HWND window, os::UINT first, os::UINT last);

 private:
  bool Passes(const os::MSG& message, os::HWND window, os::UINT first, os::UINT last) const;
  bool ReadyLocked(os::HWND window, os::UINT first, os::UINT last) const;

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<os::MSG> messages_;
  bool quit_ = false;
  int quitCode_ = 0;
};

// From windowing.cpp: the queue of the thread that owns a window, and its
// handler; null / false for a handle that is not a live window of ours.
std::shared_ptr<MessageQueue> QueueOfWindow(os::HWND window);
bool WindowProcOf(os::HWND window, os::WNDPROC* proc);

// From gtk_message_queue.cpp: lets modal loops of the GTK thread (message
// boxes) dispatch the messages posted to its windows, as Windows' modal loops
// do. Called once, by the GTK thread, when GTK starts.
void DispatchPostedMessagesInModalLoops();

}  // namespace standin
