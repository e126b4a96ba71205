// Threads of the stand-in: a handle that can be waited on and closed while the
// thread runs on, as on Windows, where closing a thread's handle does not end
// the thread.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "os/process.h"
#include "os/standin/handles.h"
#include "os/standin/owned_mutexes.h"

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
      standin::AbandonOwnedMutexes();
      std::lock_guard<std::mutex> lock(object->mutex);
      object->done = true;
      object->ended.notify_all();
    }).detach();
  } catch (...) {
    return nullptr;
  }
  return standin::RegisterHandle(object);
}

// The section holds a recursive mutex, as a thread may enter a critical
// section it already holds.
static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION));
static_assert(alignof(std::recursive_mutex) <= alignof(CRITICAL_SECTION));

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  new (section->opaque) std::recursive_mutex();
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
  std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque))->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
  std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque))->unlock();
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
  std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque))->~recursive_mutex();
}

}  // namespace os
