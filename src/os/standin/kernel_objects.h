// What the stand-in's named kernel objects (mutexes, private namespaces)
// share: the machine's objects folder, the lock over making and opening
// them, the byte locks that play handles and owners, and the record file an
// object name maps to.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "os/types.h"

namespace standin {

// The machine's objects folder, made (and the folders of machines that are
// gone cleared away) on first use.
std::filesystem::path ObjectsFolderInUse();

// The machine-wide lock over making and opening objects.
class ObjectsLock {
 public:
  explicit ObjectsLock(const std::filesystem::path& folder);
  ~ObjectsLock();
  ObjectsLock(const ObjectsLock&) = delete;
  ObjectsLock& operator=(const ObjectsLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// An open-file-description lock (F_RDLCK, F_WRLCK or F_UNLCK) on one byte.
bool LockByte(int fd, off_t byte, short type);
// Whether another open file description holds a lock on the byte.
bool LockedElsewhere(int fd, off_t byte);

// The object name as a file name: every byte outside letters, digits, space,
// '.', '_' and '-' written as %XX, then `suffix`.
std::string ObjectFileName(const std::u16string& name, const char* suffix);

// GetKernelObjectSecurity for the stand-in's objects (mutex.cpp): the
// object's owner and DACL, self-relative, into `descriptor`; FALSE with
// ERROR_INSUFFICIENT_BUFFER (and *needed) when it does not fit,
// ERROR_ACCESS_DENIED for a handle without READ_CONTROL, ERROR_INVALID_HANDLE
// for a handle of no named object.
os::BOOL ObjectSecurity(os::HANDLE object, void* descriptor, os::DWORD length, os::DWORD* needed);

}  // namespace standin
