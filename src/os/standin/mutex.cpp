// Named mutexes of the stand-in, shared by every process of the machine.
//
// A named mutex is a record file in the machine's objects folder (memory, as
// Machine::ObjectsFolder says), named as ObjectFileNameOf says
// (os/standin/namespaces.h). The record is text:
//   "free", or "held <pid>" while a thread owns the mutex;
//   "kind mutex": the kind of object that has the name (another kind, which
//   only another program's record can name, refuses to open as a mutex);
//   then its owner and who may do what (os/standin/object_security.h).
// Two bytes of the file carry open-file-description locks, which the kernel
// drops with the last descriptor, and so when a process is killed:
//   byte 0, write-locked by the process one of whose threads owns the mutex;
//   byte 1, read-locked by every process that has a handle to it: the mutex
//   exists while one does, as a Windows object lives while a handle does.
// A record that says "held" while byte 0 is free was left by an owner that
// ended without releasing it: the next wait takes it with WAIT_ABANDONED.
// Within a process, threads queue on a condition variable before contending
// for byte 0. Creating and opening are serialized over the machine by a flock on
// the folder's ".lock".
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/errors.h"
#include "os/files.h"
#include "os/mutex.h"
#include "os/process.h"
#include "os/standin/handles.h"
#include "os/standin/kernel_objects.h"
#include "os/standin/machine.h"
#include "os/standin/namespaces.h"
#include "os/standin/object_security.h"
#include "os/standin/owned_mutexes.h"
#include "os/standin/text_encoding.h"

namespace standin {
namespace {

constexpr os::DWORD kMutexAllAccess = 0x001F0001u;
// A mutex's generic rights: read is MUTANT_QUERY_STATE, execute SYNCHRONIZE.
constexpr GenericMapping kMutexMapping = {0x00020001u, 0x00020000u, 0x00120000u, kMutexAllAccess};
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// A named object's record. Only mutexes are made by the stand-in; a record
// of another kind is another program's object that holds the name.
struct Record {
  bool held = false;
  std::string kind = "mutex";
  ObjectAccess access;
};

std::string RecordText(const Record& record) {
  std::string text = record.held ? "held " + std::to_string(::getpid()) + "\n" : "free\n";
  return text + "kind " + record.kind + "\n" + AccessLines(record.access);
}

bool ReadRecord(int fd, Record* record) {
  char buffer[1024];
  const ssize_t length = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (length <= 0) {
    return false;
  }
  buffer[length] = '\0';
  record->held = std::strncmp(buffer, "held", 4) == 0;
  const char* kind = std::strstr(buffer, "\nkind ");
  char name[32] = "mutex";
  if (kind != nullptr) {
    std::sscanf(kind + 6, "%31s", name);
  }
  record->kind = name;
  return ReadAccessLines(buffer, &record->access);
}

bool WriteRecord(int fd, const Record& record) {
  const std::string text = RecordText(record);
  return ::ftruncate(fd, 0) == 0 &&
         ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

struct MutexState {
  int fd = -1;       // the record; -1 for an unnamed mutex
  std::mutex guard;  // everything below
  std::condition_variable freed;
  // A thread of this process owns the mutex, or is taking it from the
  // other processes: the process's other threads wait for `freed`.
  bool busy = false;
  std::thread::id owner;
  unsigned count = 0;
  bool abandoned = false;  // an unnamed mutex's own record of it

  // Lets the process's next thread in. Called with `guard` held.
  void Free() {
    busy = false;
    freed.notify_one();
  }

  ~MutexState() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

// The mutexes the calling thread owns. Those it still owns when it ends are
// left abandoned: free for the next wait, which learns what happened.
struct OwnedByThread {
  std::vector<std::shared_ptr<MutexState>> states;

  ~OwnedByThread() { Abandon(); }
  void Abandon() {
    for (const std::shared_ptr<MutexState>& state : states) {
      std::lock_guard<std::mutex> guard(state->guard);
      state->owner = std::thread::id();
      state->count = 0;
      state->abandoned = true;
      if (state->fd >= 0) {
        LockByte(state->fd, 0, F_UNLCK);
      }
      state->Free();
    }
    states.clear();
  }
};
thread_local OwnedByThread owned;

os::DWORD Acquire(const std::shared_ptr<MutexState>& state, os::DWORD milliseconds) {
  const std::thread::id me = std::this_thread::get_id();
  const bool forever = milliseconds == os::INFINITE;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> guard(state->guard);
  if (state->owner == me) {
    ++state->count;
    return os::WAIT_OBJECT_0;
  }
  const auto idle = [&state] { return !state->busy; };
  if (forever) {
    state->freed.wait(guard, idle);
  } else if (!state->freed.wait_until(guard, deadline, idle)) {
    return os::WAIT_TIMEOUT;
  }
  state->busy = true;
  bool abandoned = state->abandoned;
  state->abandoned = false;
  if (state->fd >= 0) {
    // The other processes: polled without the guard, which the process's
    // other threads need meanwhile to see that the mutex is busy.
    guard.unlock();
    bool failed = false;
    bool taken = false;
    while (!(taken = LockByte(state->fd, 0, F_WRLCK))) {
      failed = errno != EAGAIN && errno != EACCES;
      if (failed || (!forever && std::chrono::steady_clock::now() >= deadline)) {
        break;
      }
      std::this_thread::sleep_for(kPollInterval);
    }
    guard.lock();
    if (!taken) {
      state->Free();
      if (failed) {
        os::SetLastError(os::ERROR_INVALID_HANDLE);
        return os::WAIT_FAILED;
      }
      return os::WAIT_TIMEOUT;
    }
    Record record;
    ReadRecord(state->fd, &record);
    abandoned = record.held;
    record.held = true;
    WriteRecord(state->fd, record);
  }
  state->owner = me;
  state->count = 1;
  owned.states.push_back(state);
  return abandoned ? os::WAIT_ABANDONED : os::WAIT_OBJECT_0;
}

struct MutexHandle : HandleObject {
  MutexHandle(std::shared_ptr<MutexState> mutex, os::DWORD granted)
      : state(std::move(mutex)), access(granted) {}

  os::DWORD Wait(os::DWORD milliseconds) override {
    if ((access & os::SYNCHRONIZE) == 0) {
      os::SetLastError(os::ERROR_ACCESS_DENIED);
      return os::WAIT_FAILED;
    }
    return Acquire(state, milliseconds);
  }

  std::shared_ptr<MutexState> state;
  os::DWORD access;
};

// The process's named mutexes, while it has a handle to them.
std::mutex tableLock;
std::map<std::string, std::weak_ptr<MutexState>> table;

// Opens the mutex `name` with `access`, or (create) makes it when it does
// not exist; sets *created.
os::HANDLE OpenNamed(const std::u16string& name, os::DWORD access, bool create,
                     const os::SECURITY_ATTRIBUTES* attributes, bool* created) {
  std::string fileName;
  if (!ObjectFileNameOf(name, ".object", &fileName)) {
    return nullptr;
  }
  const std::filesystem::path folder = ObjectsFolderInUse();
  ObjectsLock lock(folder);
  if (!lock.Held()) {
    os::SetLastError(os::ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::shared_ptr<MutexState> state;
  {
    std::lock_guard<std::mutex> guard(tableLock);
    auto found = table.find(fileName);
    if (found != table.end()) {
      state = found->second.lock();
    }
  }
  int fd = state != nullptr
               ? state->fd
               : ::open((folder / fileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    os::SetLastError(os::ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto fail = [&](os::LONG error) -> os::HANDLE {
    if (state == nullptr) {
      ::close(fd);
    }
    os::SetLastError(error);
    return nullptr;
  };
  const bool exists = state != nullptr || LockedElsewhere(fd, 1);
  Record record;
  const std::string& user = Machine::Current().Config().userName;
  if (exists) {
    ReadRecord(fd, &record);
    // Another kind of object has the name: the handle would be of the
    // wrong type.
    if (record.kind != "mutex") {
      return fail(os::ERROR_INVALID_HANDLE);
    }
    const os::DWORD wanted = create ? kMutexAllAccess : access;
    if ((GrantedToCurrentUser(record.access) & wanted) != wanted) {
      return fail(os::ERROR_ACCESS_DENIED);
    }
  } else if (!create) {
    return fail(os::ERROR_FILE_NOT_FOUND);
  } else if (const os::LONG refused = AccessFor(attributes, user, kMutexMapping, &record.access);
             refused != os::ERROR_SUCCESS) {
    return fail(refused);
  } else if (!WriteRecord(fd, record)) {
    return fail(os::ERROR_ACCESS_DENIED);
  }
  if (state == nullptr) {
    state = std::make_shared<MutexState>();
    state->fd = fd;
    LockByte(fd, 1, F_RDLCK);
    std::lock_guard<std::mutex> guard(tableLock);
    table[fileName] = state;
  }
  *created = !exists;
  return RegisterHandle(std::make_shared<MutexHandle>(state, create ? kMutexAllAccess : access));
}

}  // namespace

void AbandonOwnedMutexes() { owned.Abandon(); }

os::BOOL ObjectSecurity(os::HANDLE object, void* descriptor, os::DWORD length, os::DWORD* needed) {
  auto handle = LookupHandleAs<MutexHandle>(object);
  if (handle == nullptr || handle->state->fd < 0) {
    os::SetLastError(os::ERROR_INVALID_HANDLE);
    return 0;
  }
  constexpr os::DWORD kReadControl = 0x00020000u;
  if ((handle->access & kReadControl) == 0) {
    os::SetLastError(os::ERROR_ACCESS_DENIED);
    return 0;
  }
  Record record;
  ReadRecord(handle->state->fd, &record);
  const std::vector<os::BYTE> bytes = DescriptorOf(record.access);
  if (needed != nullptr) {
    *needed = static_cast<os::DWORD>(bytes.size());
  }
  if (descriptor == nullptr || length < bytes.size()) {
    os::SetLastError(os::ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(descriptor, bytes.data(), bytes.size());
  return 1;
}

}  // namespace standin

namespace os {

HANDLE CreateMutexW(const SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCWSTR name) {
  bool created = true;
  HANDLE handle = nullptr;
  if (name == nullptr) {
    handle = standin::RegisterHandle(std::make_shared<standin::MutexHandle>(
        std::make_shared<standin::MutexState>(), standin::kMutexAllAccess));
  } else {
    handle = standin::OpenNamed(name, 0, true, attributes, &created);
  }
  if (handle == nullptr) {
    return nullptr;
  }
  if (created && initialOwner != 0) {
    WaitForSingleObject(handle, INFINITE);
  }
  SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return handle;
}

HANDLE OpenMutexW(DWORD desiredAccess, BOOL, LPCWSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool created = false;
  return standin::OpenNamed(name, desiredAccess, false, nullptr, &created);
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto handle = standin::LookupHandleAs<standin::MutexHandle>(mutex);
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if ((handle->access & MUTEX_MODIFY_STATE) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  const std::shared_ptr<standin::MutexState>& state = handle->state;
  std::lock_guard<std::mutex> guard(state->guard);
  if (state->owner != std::this_thread::get_id()) {
    SetLastError(ERROR_NOT_OWNER);
    return 0;
  }
  if (--state->count > 0) {
    return 1;
  }
  state->owner = std::thread::id();
  if (state->fd >= 0) {
    standin::Record record;
    standin::ReadRecord(state->fd, &record);
    record.held = false;
    standin::WriteRecord(state->fd, record);
    standin::LockByte(state->fd, 0, F_UNLCK);
  }
  state->Free();
  auto& states = standin::owned.states;
  for (auto it = states.begin(); it != states.end(); ++it) {
    if (*it == state) {
      states.erase(it);
      break;
    }
  }
  return 1;
}

}  // namespace os
