#include "wizard/message_loop.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

namespace vt {

namespace {

// The module's table of message loops, keyed by thread.
std::mutex tableLock;
std::map<std::thread::id, MessageLoop*>& LoopTable() {
  static std::map<std::thread::id, MessageLoop*> table;
  return table;
}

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

MessageLoop* MessageLoop::OfCurrentThread() {
  std::lock_guard<std::mutex> lock(tableLock);
  auto found = LoopTable().find(std::this_thread::get_id());
  return found == LoopTable().end() ? nullptr : found->second;
}

void MessageLoop::Register(MessageLoop* loop) {
  std::lock_guard<std::mutex> lock(tableLock);
  LoopTable()[std::this_thread::get_id()] = loop;
}

void MessageLoop::Unregister() {
  std::lock_guard<std::mutex> lock(tableLock);
  LoopTable().erase(std::this_thread::get_id());
}

}  // namespace vt
