// Threads of the stand-in: a handle that can be waited on and closed while the
// thread runs on, as on Windows, where closing a thread's handle does not end
// the thread.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "os/process.h"
#include "os/standin/handles.h"

namespace standin {
namespace {

struct ThreadObject : HandleObject {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;

  os::DWORD Wait(os::DWORD milliseconds) override {
    std::unique_lock<std::mutex> lock(mutex);
    if (milliseconds == os::INFINITE) {
      ended.wait(lock, [this] { return done; });
      return os::WAIT_OBJECT_0;
    }
    return ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return done; })
               ? os::WAIT_OBJECT_0
               : os::WAIT_TIMEOUT;
  }
};

}  // namespace
}  // namespace standin

namespace os {

HANDLE BeginThreadEx(THREAD_START start, void* argument) {
  auto object = std::make_shared<standin::ThreadObject>();
  try {
    std::thread([object, start, argument] {
      start(argument);
      std::lock_guard<std::mutex> lock(object->mutex);
      object->done = true;
      object->ended.notify_all();
    }).detach();
  } catch (...) {
    return nullptr;
  }
  return standin::RegisterHandle(object);
}

}  // namespace os
