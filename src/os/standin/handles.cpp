#include "os/standin/handles.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "os/files.h"
#include "os/process.h"

namespace standin {

namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<HandleObject>> live;
  // Windows' first handles are small multiples of four; start above the
  // values a test might make up by hand.
  std::uintptr_t next = 0x1000;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives static destructors
  return *table;
}

}  // namespace

HandleObject::~HandleObject() = default;

os::BOOL HandleObject::Close() { return 1; }

os::DWORD HandleObject::Wait(os::DWORD) {
  os::SetLastError(os::ERROR_INVALID_HANDLE);
  return os::WAIT_FAILED;
}

os::HANDLE RegisterHandle(std::shared_ptr<HandleObject> object) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  std::uintptr_t value = table.next;
  table.next += 4;
  table.live.emplace(value, std::move(object));
  return reinterpret_cast<os::HANDLE>(value);
}

os::HANDLE RegisterDescriptorHandle(std::shared_ptr<HandleObject> object, int fd) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  const std::uintptr_t value = kDescriptorHandleBase + 4 * static_cast<std::uintptr_t>(fd);
  table.live[value] = std::move(object);
  return reinterpret_cast<os::HANDLE>(value);
}

int DescriptorOfHandleValue(std::uintptr_t value) {
  if (value < kDescriptorHandleBase || value % 4 != 0 ||
      value - kDescriptorHandleBase > std::uintptr_t{4} * 65535) {
    return -1;
  }
  return static_cast<int>((value - kDescriptorHandleBase) / 4);
}

std::shared_ptr<HandleObject> LookupHandle(os::HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.live.find(reinterpret_cast<std::uintptr_t>(handle));
  return found == table.live.end() ? nullptr : found->second;
}

os::BOOL CloseRegisteredHandle(os::HANDLE handle) {
  std::shared_ptr<HandleObject> object;
  {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.live.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == table.live.end()) {
      os::SetLastError(os::ERROR_INVALID_HANDLE);
      return 0;
    }
    object = std::move(found->second);
    table.live.erase(found);
  }
  // Closed outside the lock: closing may block (a file flushes) or, for a
  // process, hand the child over to a reaper.
  return object->Close();
}

}  // namespace standin
