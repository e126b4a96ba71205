// The thread's message loop, with filters that see each message before it is
// translated and dispatched.
#pragma once

#include <vector>

#include "os/windowing.h"

namespace vt {

class MessageFilter {
 public:
  virtual ~MessageFilter() = default;
  // True when the message is consumed.
  virtual bool PreTranslate(const os::MSG& message) = 0;
};

class MessageLoop {
 public:
  void AddFilter(MessageFilter* filter);
  void RemoveFilter(MessageFilter* filter);
  // Runs until WM_QUIT and returns its wParam.
  int Run();

  // The loop of the calling thread, or null.
  static MessageLoop* OfCurrentThread();
  // Makes the loop the calling thread's.
  static void Register(MessageLoop* loop);
  static void Unregister();

 private:
  std::vector<MessageFilter*> filters_;
};

}  // namespace vt
