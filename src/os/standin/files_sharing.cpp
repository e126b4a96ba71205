#include "os/standin/files_sharing.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace standin {

namespace {

struct OpenRecord {
  const void* owner;
  os::DWORD rights;
  os::DWORD share;
};

struct OpenFile {
  FileIdentity identity;
  std::vector<OpenRecord> opens;
  // A duplicate of one handle's descriptor that holds the exclusive flock
  // for as long as some handle keeps others from writing or deleting; -1
  // when none does or another process had the file locked first.
  int lockFd = -1;
  // A duplicate of a writing handle's descriptor that holds this process's
  // writer mark for as long as some handle writes; -1 when none does.
  int writerFd = -1;
};

// Writer marks: one byte a process, at kWriterMarks + its id, far past the
// end of any file the installer writes, so that they never meet a lock on
// the data. Each process locks only its own byte, so marks never clash.
constexpr off_t kWriterMarks = off_t{1} << 40;
constexpr off_t kWriterMarkRange = off_t{1} << 32;

struct flock WriterMark(short type, off_t start, off_t length) {
  struct flock mark {};
  mark.l_type = type;
  mark.l_whence = SEEK_SET;
  mark.l_start = start;
  mark.l_len = length;
  return mark;
}

std::vector<OpenFile>& OpenFiles() {
  static auto* files = new std::vector<OpenFile>;  // outlives static destructors
  return *files;
}

OpenFile* Find(const FileIdentity& file) {
  for (OpenFile& open : OpenFiles()) {
    if (open.identity == file) {
      return &open;
    }
  }
  return nullptr;
}

bool WantsLock(const OpenRecord& record) {
  return record.rights != 0 &&
         (record.share & (kRightWrite | kRightDelete)) != (kRightWrite | kRightDelete);
}

}  // namespace

std::mutex& FilesMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

os::DWORD SharedRights(os::DWORD access) {
  constexpr os::DWORD kGenericAll = 0x10000000;
  constexpr os::DWORD kGenericExecute = 0x20000000;
  constexpr os::DWORD kMaximumAllowed = 0x02000000;
  constexpr os::DWORD kReadData = 0x1, kWriteData = 0x2, kAppendData = 0x4, kExecute = 0x20;
  constexpr os::DWORD kDelete = 0x10000;
  os::DWORD rights = 0;
  if (access &
      (os::GENERIC_READ | kGenericExecute | kGenericAll | kMaximumAllowed | kReadData | kExecute)) {
    rights |= kRightRead;
  }
  if (access & (os::GENERIC_WRITE | kGenericAll | kMaximumAllowed | kWriteData | kAppendData)) {
    rights |= kRightWrite;
  }
  if (access & (kDelete | kGenericAll | kMaximumAllowed)) {
    rights |= kRightDelete;
  }
  return rights;
}

FileIdentity IdentityOf(const struct stat& st) { return FileIdentity{st.st_dev, st.st_ino}; }

bool ClashesInProcess(const FileIdentity& file, os::DWORD rights, os::DWORD share) {
  // Opens that touch neither data nor the name (attributes only) are not
  // subject to sharing, on either side.
  const OpenFile* open = Find(file);
  if (rights == 0 || open == nullptr) {
    return false;
  }
  for (const OpenRecord& held : open->opens) {
    if (held.rights == 0) {
      continue;
    }
    if ((rights & ~held.share) != 0 || (held.rights & ~share) != 0) {
      return true;
    }
  }
  return false;
}

bool HeldByAnotherProcess(const FileIdentity& file, const std::filesystem::path& host) {
  // While this process holds the file's flock nobody else can.
  const OpenFile* open = Find(file);
  if (open != nullptr && open->lockFd >= 0) {
    return false;
  }
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return false;
  }
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // also lets go of the probe's own lock
  return held;
}

bool NeedsOtherProcesses(os::DWORD rights, os::DWORD share, bool truncates) {
  return truncates || (rights & (kRightWrite | kRightDelete)) != 0 ||
         (rights != 0 && (share & kRightRead) == 0);
}

bool WrittenByAnotherProcess(int fd) {
  struct flock probe = WriterMark(F_WRLCK, kWriterMarks, kWriterMarkRange);
  return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

void AddOpen(const FileIdentity& file, int fd, os::DWORD rights, os::DWORD share,
             const void* owner) {
  OpenFile* open = Find(file);
  if (open == nullptr) {
    OpenFiles().push_back(OpenFile{file, {}, -1, -1});
    open = &OpenFiles().back();
  }
  OpenRecord record{owner, rights, share};
  open->opens.push_back(record);
  if (WantsLock(record) && open->lockFd < 0) {
    int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
      open->lockFd = lockFd;
    } else if (lockFd >= 0) {
      // Another process has it; this handle goes on without the lock.
      ::close(lockFd);
    }
  }
  if ((rights & kRightWrite) != 0 && open->writerFd < 0) {
    int writerFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    struct flock mark = WriterMark(F_WRLCK, kWriterMarks + ::getpid() % kWriterMarkRange, 1);
    if (writerFd >= 0 && ::fcntl(writerFd, F_OFD_SETLK, &mark) == 0) {
      open->writerFd = writerFd;
    } else if (writerFd >= 0) {
      ::close(writerFd);
    }
  }
}

void HoldLoadedImage(const std::filesystem::path& host) {
  std::lock_guard<std::mutex> guard(FilesMutex());
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) {
      ::close(fd);
    }
    return;
  }
  // Never let go: libraries are not unloaded (see FreeLibrary). The open
  // descriptor also keeps the file's identity from going to another file.
  static auto* images = new std::vector<int>;
  images->push_back(fd);
  AddOpen(IdentityOf(st), fd, kRightRead, kRightRead, images);
}

void RemoveOpen(const FileIdentity& file, const void* owner) {
  std::vector<OpenFile>& files = OpenFiles();
  auto open = std::find_if(files.begin(), files.end(),
                           [&](const OpenFile& f) { return f.identity == file; });
  if (open == files.end()) {
    return;
  }
  std::erase_if(open->opens, [&](const OpenRecord& r) { return r.owner == owner; });
  bool stillWanted = std::any_of(open->opens.begin(), open->opens.end(), WantsLock);
  if (!stillWanted && open->lockFd >= 0) {
    ::close(open->lockFd);
    open->lockFd = -1;
  }
  bool stillWrites = std::any_of(open->opens.begin(), open->opens.end(),
                                 [](const OpenRecord& r) { return (r.rights & kRightWrite) != 0; });
  if (!stillWrites && open->writerFd >= 0) {
    ::close(open->writerFd);  // closing the description lets go of its mark
    open->writerFd = -1;
  }
  if (open->opens.empty()) {
    files.erase(open);
  }
}

}  // namespace standin
