#include "wizard/message_loop.h"

#include <algorithm>

namespace vt {

namespace {

// The registered loop of each thread.
thread_local MessageLoop* threadLoop = nullptr;

}  // namespace

void MessageLoop::AddFilter(MessageFilter* filter) { filters_.push_back(filter); }

void MessageLoop::RemoveFilter(MessageFilter* filter) {
  filters_.erase(std::remove(filters_.begin(), filters_.end(), filter), filters_.end());
}

int MessageLoop::Run() {
  os::MSG message{};
  while (true) {
    os::BOOL got = os::GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) {
      continue;
    }
    if (got == 0) {
      return static_cast<int>(message.wParam);
    }
    // The most recently registered filter first.
    bool consumed = false;
    for (auto it = filters_.rbegin(); it != filters_.rend() && !consumed; ++it) {
      consumed = (*it)->PreTranslate(message);
    }
    if (!consumed) {
      os::TranslateMessage(&message);
      os::DispatchMessageW(&message);
    }
  }
}

MessageLoop* MessageLoop::OfCurrentThread() { return threadLoop; }

void MessageLoop::Register(MessageLoop* loop) { threadLoop = loop; }

void MessageLoop::Unregister() { threadLoop = nullptr; }

}  // namespace vt
