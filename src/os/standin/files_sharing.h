// Which files are in use, and by whom.
//
// Within this process the stand-in keeps Windows' share-mode rules: every
// open handle records what it reads, writes or deletes and what it lets
// others do, and a new open (a delete, a copy onto the file) that clashes
// with one of them fails with ERROR_SHARING_VIOLATION.
//
// Between processes the only signal is flock(2). A handle that does not let
// others write or delete holds an exclusive flock on the file, and an
// operation that would write, truncate, delete or lock out readers first
// tries a non-blocking exclusive flock of its own: when another process
// holds the file, as `flock FILE sleep 60` does to stand for a browser that
// has the toolbar library loaded, that fails and so does the operation.
// Readers that share reading never look at the flock, so a held library
// can still be read and copied, as a loaded one can on Windows.
//
// A handle that writes is a second signal: while one is open the process
// holds an open-file-description lock on a byte of its own far past the
// end of the file. An open that reads without letting others write, as
// CopyFileW reads its source, fails when another process has such a mark
// on the file: a copy never takes in a file that another install is still
// writing. The marks and the flock are checked and then taken, not both in
// one step, so two processes opening the file in the same instant can
// still both go ahead.
//
// Every function here expects FilesMutex() to be held.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <mutex>

#include "os/types.h"

namespace standin {

// The lock every file call of the stand-in holds while it checks and
// changes files, so that a check and the change it allows are one step.
std::mutex& FilesMutex();

// The rights that share modes govern, as FILE_SHARE_READ, _WRITE, _DELETE.
inline constexpr os::DWORD kRightRead = 0x1;
inline constexpr os::DWORD kRightWrite = 0x2;
inline constexpr os::DWORD kRightDelete = 0x4;

// The governed rights an access mask asks for.
os::DWORD SharedRights(os::DWORD desiredAccess);

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const struct stat& st);

// True when an open asking `rights` and sharing `share` clashes with a
// handle this process holds on the file.
bool ClashesInProcess(const FileIdentity& file, os::DWORD rights, os::DWORD share);

// True when another process holds the file with flock(2).
bool HeldByAnotherProcess(const FileIdentity& file, const std::filesystem::path& host);

// Whether an operation must ask other processes (see above).
bool NeedsOtherProcesses(os::DWORD rights, os::DWORD share, bool truncates);

// True when a handle of another process writes the file that `fd` reads.
// `fd` is a descriptor of this process's own that holds no writer mark.
bool WrittenByAnotherProcess(int fd);

// Holds a library that LoadLibraryW has loaded for the rest of the
// process's life, as Windows holds a mapped image: others may read and copy
// it, nobody may write, replace or delete it. Takes FilesMutex() itself.
void HoldLoadedImage(const std::filesystem::path& host);

// Records a handle's open of the file, `fd` being the handle's descriptor;
// `owner` names the handle for RemoveOpen.
void AddOpen(const FileIdentity& file, int fd, os::DWORD rights, os::DWORD share,
             const void* owner);
void RemoveOpen(const FileIdentity& file, const void* owner);

}  // namespace standin
