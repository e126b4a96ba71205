// Anonymous pipes and handle duplication on the stand-in.
//
// A pipe is a Linux pipe; each end is a handle whose value names its
// descriptor (handles.h, RegisterDescriptorHandle). OpenProcess opens a
// process of the same user by its id, and DuplicateHandle from it opens the
// descriptor behind the handle value through /proc/<id>/fd, which gives this
// process the same pipe, as Windows gives it the same object.
//
// What the stand-in knowingly does differently:
// - only pipe ends can be duplicated, and only into the current process
//   (ERROR_NOT_SUPPORTED otherwise); Windows duplicates any kind both ways;
// - a handle value of another process names its descriptor, so a value whose
//   descriptor was closed and reused names the newer pipe;
// - a process handle from OpenProcess cannot be waited on;
// - the pipe's size is Linux's, whatever CreatePipe is asked for.
#include "os/standin/pipes.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "os/errors.h"
#include "os/files.h"
#include "os/process.h"
#include "os/security.h"
#include "os/standin/errno_errors.h"

namespace standin {

namespace {

// A process opened by its id.
struct OpenedProcess : HandleObject {
  OpenedProcess(pid_t pid, os::DWORD access) : pid(pid), access(access) {}
  const pid_t pid;
  const os::DWORD access;
};

template <class T>
T Fail(os::DWORD error, T result) {
  os::SetLastError(error);
  return result;
}

os::HANDLE RegisterEnd(int fd, bool writes) {
  return RegisterDescriptorHandle(std::make_shared<PipeEnd>(fd, writes), fd);
}

// The descriptor `fd` of process `pid` opened again in this process, when it
// is a pipe's end; -1 with the last error set otherwise.
int OpenForeignPipe(pid_t pid, int fd, bool* writes) {
  const std::string base = "/proc/" + std::to_string(pid);
  char target[64] = {};
  const ssize_t length =
      ::readlink((base + "/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
  if (length <= 0 || std::string(target, static_cast<std::size_t>(length)).rfind("pipe:", 0) != 0) {
    return Fail(length <= 0 && errno == EACCES ? os::ERROR_ACCESS_DENIED : os::ERROR_INVALID_HANDLE,
                -1);
  }
  // The end's direction is in its open flags ("flags:\t0100001", octal).
  std::ifstream info(base + "/fdinfo/" + std::to_string(fd));
  std::string word;
  long flags = -1;
  while (info >> word) {
    if (word == "flags:") {
      info >> word;
      flags = std::strtol(word.c_str(), nullptr, 8);
      break;
    }
  }
  if (flags < 0) {
    return Fail(os::ERROR_INVALID_HANDLE, -1);
  }
  *writes = (flags & O_ACCMODE) == O_WRONLY;
  const int opened = ::open((base + "/fd/" + std::to_string(fd)).c_str(),
                            (*writes ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
  if (opened < 0) {
    return Fail(ErrorFromErrno(errno), -1);
  }
  return opened;
}

// A write to a pipe whose reader is gone fails with ERROR_BROKEN_PIPE on
// Windows, where Linux would also end the process with SIGPIPE: the signal
// is held back for the write and the one it raised taken away.
ssize_t WriteWithoutSignal(int fd, const char* bytes, std::size_t size) {
  sigset_t pipeSignal;
  sigset_t before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  const ssize_t count = ::write(fd, bytes, size);
  const int failure = errno;
  if (count < 0 && failure == EPIPE && !sigismember(&before, SIGPIPE)) {
    const timespec none{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = failure;
  return count;
}

}  // namespace

os::BOOL PipeEnd::Close() {
  const int descriptor = fd.exchange(-1);
  if (descriptor >= 0) {
    ::close(descriptor);
  }
  return 1;
}

os::BOOL ReadPipe(PipeEnd& pipe, void* data, os::DWORD size, os::DWORD* read) {
  if (pipe.writes) {
    return Fail(os::ERROR_ACCESS_DENIED, 0);
  }
  ssize_t count = 0;
  do {
    count = ::read(pipe.fd, data, size);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    return Fail(ErrorFromErrno(errno), 0);
  }
  // Every write end closed and nothing left: Windows fails the read.
  if (count == 0 && size > 0) {
    return Fail(os::ERROR_BROKEN_PIPE, 0);
  }
  if (read != nullptr) {
    *read = static_cast<os::DWORD>(count);
  }
  return 1;
}

os::BOOL WritePipe(PipeEnd& pipe, const void* data, os::DWORD size, os::DWORD* written) {
  if (!pipe.writes) {
    return Fail(os::ERROR_ACCESS_DENIED, 0);
  }
  const auto* bytes = static_cast<const char*>(data);
  os::DWORD done = 0;
  while (done < size) {
    const ssize_t count = WriteWithoutSignal(pipe.fd, bytes + done, size - done);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      if (written != nullptr) {
        *written = done;
      }
      return Fail(count < 0 && errno == EPIPE ? os::ERROR_BROKEN_PIPE : ErrorFromErrno(errno), 0);
    }
    done += static_cast<os::DWORD>(count);
  }
  if (written != nullptr) {
    *written = done;
  }
  return 1;
}

}  // namespace standin

namespace os {

BOOL CreatePipe(HANDLE* readEnd, HANDLE* writeEnd, void*, DWORD) {
  if (readEnd == nullptr || writeEnd == nullptr) {
    return standin::Fail(ERROR_INVALID_PARAMETER, 0);
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return standin::Fail(standin::ErrorFromErrno(errno), 0);
  }
  *readEnd = standin::RegisterEnd(ends[0], false);
  *writeEnd = standin::RegisterEnd(ends[1], true);
  return 1;
}

BOOL PeekNamedPipe(HANDLE pipe, void* buffer, DWORD bufferSize, DWORD* read, DWORD* available,
                   DWORD* leftThisMessage) {
  auto end = standin::LookupHandleAs<standin::PipeEnd>(pipe);
  if (end == nullptr) {
    return standin::Fail(ERROR_INVALID_HANDLE, 0);
  }
  int queued = 0;
  if (::ioctl(end->fd, FIONREAD, &queued) != 0) {
    return standin::Fail(standin::ErrorFromErrno(errno), 0);
  }
  // Peeking at the bytes themselves is not needed by the program.
  if (buffer != nullptr && bufferSize > 0) {
    return standin::Fail(ERROR_NOT_SUPPORTED, 0);
  }
  if (read != nullptr) *read = 0;
  if (available != nullptr) *available = static_cast<DWORD>(queued);
  if (leftThisMessage != nullptr) *leftThisMessage = 0;
  return 1;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

HANDLE OpenProcess(DWORD access, BOOL, DWORD processId) {
  if (processId == 0 || processId > static_cast<DWORD>(INT_MAX)) {
    return standin::Fail(ERROR_INVALID_PARAMETER, static_cast<HANDLE>(nullptr));
  }
  const pid_t pid = static_cast<pid_t>(processId);
  if (::kill(pid, 0) != 0) {
    return standin::Fail(errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER,
                         static_cast<HANDLE>(nullptr));
  }
  return standin::RegisterHandle(std::make_shared<standin::OpenedProcess>(pid, access));
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE sourceHandle, HANDLE targetProcess,
                     HANDLE* targetHandle, DWORD, BOOL, DWORD) {
  if (targetHandle != nullptr) {
    *targetHandle = nullptr;
  }
  if (targetProcess != CurrentProcessHandle() || targetHandle == nullptr) {
    return standin::Fail(ERROR_NOT_SUPPORTED, 0);
  }
  if (sourceProcess == CurrentProcessHandle()) {
    auto end = standin::LookupHandleAs<standin::PipeEnd>(sourceHandle);
    if (end == nullptr) {
      return standin::Fail(standin::LookupHandle(sourceHandle) == nullptr ? ERROR_INVALID_HANDLE
                                                                          : ERROR_NOT_SUPPORTED,
                           0);
    }
    const int copy = ::fcntl(end->fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
      return standin::Fail(standin::ErrorFromErrno(errno), 0);
    }
    *targetHandle = standin::RegisterEnd(copy, end->writes);
    return 1;
  }
  auto process = standin::LookupHandleAs<standin::OpenedProcess>(sourceProcess);
  if (process == nullptr) {
    return standin::Fail(ERROR_INVALID_HANDLE, 0);
  }
  if ((process->access & PROCESS_DUP_HANDLE) == 0) {
    return standin::Fail(ERROR_ACCESS_DENIED, 0);
  }
  const int fd = standin::DescriptorOfHandleValue(reinterpret_cast<std::uintptr_t>(sourceHandle));
  if (fd < 0) {
    return standin::Fail(ERROR_INVALID_HANDLE, 0);
  }
  bool writes = false;
  const int copy = standin::OpenForeignPipe(process->pid, fd, &writes);
  if (copy < 0) {
    return 0;
  }
  *targetHandle = standin::RegisterEnd(copy, writes);
  return 1;
}

}  // namespace os
