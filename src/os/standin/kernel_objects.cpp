#include "os/standin/kernel_objects.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>

#include "os/standin/machine.h"
#include "os/standin/text_encoding.h"

namespace standin {

namespace {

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

}  // namespace

std::filesystem::path ObjectsFolderInUse() {
  const Machine& machine = Machine::Current();
  std::filesystem::path folder = machine.ObjectsFolder();
  std::error_code error;
  if (std::filesystem::create_directories(folder, error)) {
    StartObjectsFolder(folder, machine.Root());
  }
  return folder;
}

ObjectsLock::ObjectsLock(const std::filesystem::path& folder)
    : fd_(::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_EX);
  }
}

ObjectsLock::~ObjectsLock() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool LockByte(int fd, off_t byte, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool LockedElsewhere(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

std::string ObjectFileName(const std::u16string& name, const char* suffix) {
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
  return file + suffix;
}

}  // namespace standin
