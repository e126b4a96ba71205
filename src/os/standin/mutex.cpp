// Named mutexes of the stand-in, shared by every process of the machine.
//
// A named mutex is a record file in the machine's objects folder (memory, as
// Machine::ObjectsFolder says), named by
// the mutex's name with every byte outside letters, digits, space, '.', '_'
// and '-' written as %XX. The record is three lines of text:
//   "free", or "held <pid>" while a thread owns the mutex;
//   "world <hex>": the access every user has;
//   "user <name> <hex>": the access of one user (the creator, when the mutex
//   was made without a descriptor).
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
//
// Descriptors are read in their self-relative form: the ACEs that allow or
// deny access to every user (S-1-1-0) make the "world" line.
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
#include "os/standin/machine.h"
#include "os/standin/owned_mutexes.h"
#include "os/standin/text_encoding.h"

namespace standin {
namespace {

constexpr os::DWORD kMutexAllAccess = 0x001F0001u;
constexpr os::LONG kInvalidSecurityDescriptor = 1338;  // ERROR_INVALID_SECURITY_DESCR
constexpr auto kPollInterval = std::chrono::milliseconds(10);

struct Record {
  bool held = false;
  os::DWORD world = 0;
  std::string user;
  os::DWORD userAccess = 0;
};

std::string RecordText(const Record& record) {
  char access[40];
  std::snprintf(access, sizeof access, "world %08x\n", record.world);
  std::string text = record.held ? "held " + std::to_string(::getpid()) + "\n" : "free\n";
  text += access;
  std::snprintf(access, sizeof access, " %08x\n", record.userAccess);
  return text + "user " + record.user + access;
}

bool ReadRecord(int fd, Record* record) {
  char buffer[512];
  const ssize_t length = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (length <= 0) {
    return false;
  }
  buffer[length] = '\0';
  char user[256] = {};
  unsigned world = 0;
  unsigned userAccess = 0;
  record->held = std::strncmp(buffer, "held", 4) == 0;
  const char* rest = std::strchr(buffer, '\n');
  if (rest == nullptr ||
      std::sscanf(rest + 1, "world %x\nuser %255s %x", &world, user, &userAccess) != 3) {
    return false;
  }
  record->world = world;
  record->user = user;
  record->userAccess = userAccess;
  return true;
}

bool WriteRecord(int fd, const Record& record) {
  const std::string text = RecordText(record);
  return ::ftruncate(fd, 0) == 0 &&
         ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

bool LockByte(int fd, off_t byte, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether another open file description holds a lock on the byte.
bool LockedElsewhere(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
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
std::map<std::u16string, std::weak_ptr<MutexState>> table;

std::string FileName(const std::u16string& name) {
  std::string file;
  for (unsigned char c : Utf16ToUtf8(name)) {
    if (std::isalnum(c) != 0 || c == ' ' || c == '.' || c == '_' || c == '-') {
      file.push_back(static_cast<char>(c));
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      file += escaped;
    }
  }
  return file + ".mutex";
}

// The machine-wide lock over creating and opening.
class ObjectsLock {
 public:
  explicit ObjectsLock(const std::filesystem::path& folder)
      : fd_(::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_EX);
    }
  }
  ~ObjectsLock() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  ObjectsLock(const ObjectsLock&) = delete;
  ObjectsLock& operator=(const ObjectsLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

os::DWORD Little(const os::BYTE* bytes, int size) {
  os::DWORD value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

// The access a new mutex's descriptor gives. False for a descriptor that is
// not self-relative or not well formed.
bool RecordFor(const os::SECURITY_ATTRIBUTES* attributes, const std::string& user, Record* record) {
  record->user = user;
  const auto* descriptor = static_cast<const os::BYTE*>(
      attributes != nullptr ? attributes->lpSecurityDescriptor : nullptr);
  constexpr os::DWORD kDaclPresent = 0x0004;
  constexpr os::DWORD kSelfRelative = 0x8000;
  if (descriptor == nullptr) {
    record->userAccess = kMutexAllAccess;
    return true;
  }
  const os::DWORD control = Little(descriptor + 2, 2);
  if (descriptor[0] != 1 || (control & kSelfRelative) == 0) {
    return false;
  }
  if ((control & kDaclPresent) == 0) {
    record->userAccess = kMutexAllAccess;
    return true;
  }
  const os::DWORD daclOffset = Little(descriptor + 16, 4);
  if (daclOffset == 0) {  // a null DACL: everyone has every access
    record->world = kMutexAllAccess;
    return true;
  }
  const os::BYTE* acl = descriptor + daclOffset;
  const os::DWORD aclSize = Little(acl + 2, 2);
  const os::DWORD aceCount = Little(acl + 4, 2);
  static constexpr os::BYTE kWorld[] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  os::DWORD offset = 8;
  for (os::DWORD i = 0; i < aceCount; ++i) {
    if (offset + 8 > aclSize) {
      return false;
    }
    const os::BYTE* ace = acl + offset;
    const os::DWORD aceSize = Little(ace + 2, 2);
    if (aceSize < 8 || offset + aceSize > aclSize) {
      return false;
    }
    const os::DWORD mask = Little(ace + 4, 4);
    const bool world =
        aceSize >= 8 + sizeof kWorld && std::memcmp(ace + 8, kWorld, sizeof kWorld) == 0;
    if (world && ace[0] == 0) {  // ACCESS_ALLOWED_ACE_TYPE
      record->world |= mask;
    } else if (world && ace[0] == 1) {  // ACCESS_DENIED_ACE_TYPE
      record->world &= ~mask;
    }
    offset += aceSize;
  }
  return true;
}

// A new objects folder names its machine's root in ".root"; the folders of
// machines whose root has gone (a finished test's) go with them, as a
// computer's kernel objects go when it is switched off.
void StartObjectsFolder(const std::filesystem::path& folder, const std::filesystem::path& root) {
  std::error_code error;
  std::ofstream(folder / ".root") << root.string();
  const std::filesystem::path parent = folder.parent_path();
  if (parent == root) {
    return;
  }
  for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("vantor-objects-", 0) != 0 || entry.path() == folder) {
      continue;
    }
    std::string owner;
    std::getline(std::ifstream(entry.path() / ".root"), owner);
    if (!owner.empty() && !std::filesystem::exists(owner, error)) {
      std::filesystem::remove_all(entry.path(), error);
    }
  }
}

// Opens the mutex `name` with `access`, or (create) makes it when it does
// not exist; sets *created.
os::HANDLE OpenNamed(const std::u16string& name, os::DWORD access, bool create,
                     const os::SECURITY_ATTRIBUTES* attributes, bool* created) {
  const Machine& machine = Machine::Current();
  const std::filesystem::path folder = machine.ObjectsFolder();
  std::error_code error;
  if (std::filesystem::create_directories(folder, error)) {
    StartObjectsFolder(folder, machine.Root());
  }
  ObjectsLock lock(folder);
  if (!lock.Held()) {
    os::SetLastError(os::ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::shared_ptr<MutexState> state;
  {
    std::lock_guard<std::mutex> guard(tableLock);
    auto found = table.find(name);
    if (found != table.end()) {
      state = found->second.lock();
    }
  }
  int fd = state != nullptr
               ? state->fd
               : ::open((folder / FileName(name)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    os::SetLastError(os::ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto closeOwnFd = [&] {
    if (state == nullptr) {
      ::close(fd);
    }
  };
  const bool exists = state != nullptr || LockedElsewhere(fd, 1);
  Record record;
  const std::string& user = machine.Config().userName;
  if (exists) {
    ReadRecord(fd, &record);
    const os::DWORD granted = record.world | (record.user == user ? record.userAccess : 0);
    const os::DWORD wanted = create ? kMutexAllAccess : access;
    if ((granted & wanted) != wanted) {
      closeOwnFd();
      os::SetLastError(os::ERROR_ACCESS_DENIED);
      return nullptr;
    }
  } else if (!create) {
    closeOwnFd();
    os::SetLastError(os::ERROR_FILE_NOT_FOUND);
    return nullptr;
  } else if (!RecordFor(attributes, user, &record)) {
    closeOwnFd();
    os::SetLastError(kInvalidSecurityDescriptor);
    return nullptr;
  } else if (!WriteRecord(fd, record)) {
    closeOwnFd();
    os::SetLastError(os::ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (state == nullptr) {
    state = std::make_shared<MutexState>();
    state->fd = fd;
    LockByte(fd, 1, F_RDLCK);
    std::lock_guard<std::mutex> guard(tableLock);
    table[name] = state;
  }
  *created = !exists;
  return RegisterHandle(std::make_shared<MutexHandle>(state, create ? kMutexAllAccess : access));
}

}  // namespace

void AbandonOwnedMutexes() { owned.Abandon(); }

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
