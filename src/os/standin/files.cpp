// Files, folders and paths of the stand-in: the Windows calls of os/files.h
// over the machine's drive_c/ folder, with Windows' results and last
// errors. Paths map as paths.h says, attributes live as files_attributes.h
// says, and files in use behave as files_sharing.h says.
//
// What the stand-in knowingly does differently:
// - a file deleted while a handle that shares deletion holds it goes at
//   once, where Windows keeps the name until the last handle closes;
// - WriteFile ignores an OVERLAPPED structure and writes at the handle's
//   position;
// - a security descriptor is kept as the bytes it was set with (in the
//   extended attribute user.vantor.sd), whatever parts the call names, and
//   enforces nothing beyond the limited user's rule below; a file without
//   one answers a descriptor without a DACL;
// - find results carry no short (8.3) names, and "?" in a pattern stands
//   for exactly one character (as on Wine), never for none at the end of
//   a name;
// - a symbolic link of the host is a reparse point: CreateFileW with
//   FILE_FLAG_OPEN_REPARSE_POINT opens the link itself, as a handle that
//   can be asked about (GetFileInformationByHandle) but not read or
//   written, and only to open an existing one (OPEN_EXISTING, OPEN_ALWAYS);
//   without the flag, and in every other call, the link is followed;
// - a hard link of the host is one more name of the file: the number of
//   names is the host's link count.
#include "os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/security.h"
#include "os/standin/errno_errors.h"
#include "os/standin/files_attributes.h"
#include "os/standin/files_sharing.h"
#include "os/standin/handles.h"
#include "os/standin/machine.h"
#include "os/standin/paths.h"
#include "os/standin/pipes.h"
#include "os/standin/resource_blob.h"
#include "os/standin/text_encoding.h"

namespace os {

namespace {

using standin::ErrorFromErrno;
using standin::HostLocation;
using standin::WindowsPath;
using State = standin::HostLocation::State;

thread_local DWORD lastError = ERROR_SUCCESS;

constexpr int kCsidlFlagDontVerify = 0x4000;
constexpr DWORD kWriteStep = 64 * 1024;
constexpr int kCsidlFlagMask = 0xFF00;
// CreateDirectoryW and SHCreateDirectoryExW leave room for an 8.3 name in
// the folder: MAX_PATH - 12.
constexpr std::size_t kMaxFolderPath = MAX_PATH - 12;

template <class T>
T Fail(DWORD error, T result) {
  lastError = error;
  return result;
}

// A limited user, or an administrator whose token is filtered, may not
// change anything below the program-files folder or the shared
// application-data folder.
bool DeniedToLimitedUser(const WindowsPath& path) {
  const standin::Machine& machine = standin::Machine::Current();
  if (standin::HasAdministratorRights(machine.Config())) {
    return false;
  }
  for (const std::u16string& text : {machine.ProgramFiles(), machine.CommonAppData()}) {
    WindowsPath protectedFolder;
    if (standin::ParseWindowsPath(text, &protectedFolder) == ERROR_SUCCESS &&
        standin::IsWithin(path, protectedFolder)) {
      return true;
    }
  }
  return false;
}

// A path that must name something existing: its host location and status,
// or the Windows error for what is missing.
struct Existing {
  DWORD error = ERROR_SUCCESS;
  WindowsPath path;
  HostLocation location;
  struct stat st {};
};

Existing LookUpExisting(LPCWSTR text) {
  Existing found;
  if (text == nullptr) {
    found.error = ERROR_PATH_NOT_FOUND;
    return found;
  }
  found.error = standin::ParseWindowsPath(text, &found.path);
  if (found.error != ERROR_SUCCESS) {
    return found;
  }
  found.location = standin::Locate(found.path);
  if (found.location.state == State::kParentMissing) {
    found.error = ERROR_PATH_NOT_FOUND;
    return found;
  }
  if (found.location.state == State::kParentFound ||
      ::stat(found.location.host.c_str(), &found.st) != 0) {
    // Not there, or a dangling link: the name is there but leads nowhere.
    found.error = ERROR_FILE_NOT_FOUND;
    return found;
  }
  if (found.path.trailingSeparator && !S_ISDIR(found.st.st_mode)) {
    found.error = ERROR_PATH_NOT_FOUND;
  }
  return found;
}

// Where a copy or a move puts its file: the path parsed and located, in a
// folder that exists.
DWORD LocateTarget(LPCWSTR text, WindowsPath* path, HostLocation* location) {
  if (text == nullptr) {
    return ERROR_PATH_NOT_FOUND;
  }
  DWORD error = standin::ParseWindowsPath(text, path);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  *location = standin::Locate(*path);
  return location->state == State::kParentMissing ? ERROR_PATH_NOT_FOUND : ERROR_SUCCESS;
}

bool IsReadOnlyFile(const Existing& file) {
  return !S_ISDIR(file.st.st_mode) &&
         (standin::StoredAttributes(file.location.host, file.st) & FILE_ATTRIBUTE_READONLY) != 0;
}

// ERROR_SUCCESS when an operation asking `rights` and sharing `share` may
// go ahead on an existing file, else ERROR_SHARING_VIOLATION.
DWORD CheckInUse(const Existing& file, DWORD rights, DWORD share, bool truncates) {
  standin::FileIdentity identity = standin::IdentityOf(file.st);
  if (standin::ClashesInProcess(identity, rights, share)) {
    return ERROR_SHARING_VIOLATION;
  }
  if (standin::NeedsOtherProcesses(rights, share, truncates) &&
      standin::HeldByAnotherProcess(identity, file.location.host)) {
    return ERROR_SHARING_VIOLATION;
  }
  if (rights != 0 && (share & standin::kRightWrite) == 0 && S_ISREG(file.st.st_mode)) {
    // A new description to ask through: a writer mark of this process's
    // own would show as well, but a handle of ours that writes the file has
    // failed the in-process check above.
    int fd = ::open(file.location.host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    bool written = fd >= 0 && standin::WrittenByAnotherProcess(fd);
    if (fd >= 0) {
      ::close(fd);
    }
    if (written) {
      return ERROR_SHARING_VIOLATION;
    }
  }
  return ERROR_SUCCESS;
}

// CREATE_ALWAYS refuses to replace a hidden or system file unless the
// caller asks for the same attributes again (truncating one is fine).
bool OverwriteDropsHiddenOrSystem(const Existing& file, DWORD newAttributes) {
  DWORD guarded = standin::StoredAttributes(file.location.host, file.st) &
                  (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  return (guarded & ~newAttributes) != 0;
}

void ToFileTime(const struct timespec& time, FILETIME* out) {
  // 100-nanosecond ticks since 1601-01-01.
  constexpr std::int64_t kEpochDifference = 11644473600LL;
  std::int64_t ticks =
      (static_cast<std::int64_t>(time.tv_sec) + kEpochDifference) * 10000000LL + time.tv_nsec / 100;
  std::uint64_t value = ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks);
  out->dwLowDateTime = static_cast<DWORD>(value);
  out->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

void FillFindData(const std::u16string& name, const std::filesystem::path& host,
                  const struct stat& st, WIN32_FIND_DATAW* data) {
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = standin::ReportedAttributes(host, st);
  ToFileTime(st.st_ctim, &data->ftCreationTime);
  ToFileTime(st.st_atim, &data->ftLastAccessTime);
  ToFileTime(st.st_mtim, &data->ftLastWriteTime);
  if (!S_ISDIR(st.st_mode)) {
    auto size = static_cast<std::uint64_t>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
  }
  std::copy(name.begin(), name.end(), data->cFileName);
}

// How CopyFileW shares its source: others may read or delete it, not write.
constexpr DWORD kCopySourceShare = standin::kRightRead | standin::kRightDelete;

// The source of a copy, open for reading with kCopySourceShare for as long
// as the copy runs: a handle of the file's like any other, so that another
// process cannot start writing it while it is read. Expects FilesMutex().
class CopySource {
 public:
  explicit CopySource(const std::filesystem::path& host)
      : fd_(::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) {
    struct stat st;
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0) {
      identity_ = standin::IdentityOf(st);
      standin::AddOpen(identity_, fd_, standin::kRightRead, kCopySourceShare, this);
      added_ = true;
    }
  }
  ~CopySource() {
    if (added_) {
      standin::RemoveOpen(identity_, this);
    }
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  CopySource(const CopySource&) = delete;
  CopySource& operator=(const CopySource&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_;
  standin::FileIdentity identity_;
  bool added_ = false;
};

class FileObject : public standin::HandleObject {
 public:
  FileObject(int fd, DWORD rights, standin::FileIdentity identity, std::filesystem::path host,
             bool link)
      : fd_(fd), rights_(rights), identity_(identity), host_(std::move(host)), link_(link) {}

  BOOL Close() override {
    std::lock_guard<std::mutex> guard(standin::FilesMutex());
    standin::RemoveOpen(identity_, this);
    ::close(fd_);
    fd_ = -1;
    return 1;
  }

  int fd() const { return fd_; }
  // A link opened as itself has no contents to read or write.
  DWORD rights() const { return link_ ? 0 : rights_; }
  const std::filesystem::path& host() const { return host_; }
  bool link() const { return link_; }

 private:
  int fd_;
  DWORD rights_;
  standin::FileIdentity identity_;
  std::filesystem::path host_;
  bool link_;
};

// The link itself, opened as FILE_FLAG_OPEN_REPARSE_POINT opens a reparse
// point: -1 with errno when it cannot be.
int OpenLinkItself(const std::filesystem::path& host) {
  return ::open(host.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

bool IsHostLink(const std::filesystem::path& host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class FindObject : public standin::HandleObject {
 public:
  explicit FindObject(std::vector<WIN32_FIND_DATAW> rest) : rest_(std::move(rest)) {}

  bool Next(WIN32_FIND_DATAW* data) {
    if (next_ >= rest_.size()) {
      return false;
    }
    *data = rest_[next_++];
    return true;
  }

 private:
  std::vector<WIN32_FIND_DATAW> rest_;
  std::size_t next_ = 0;
};

// Creates the missing folders of `path` from the top down.
DWORD CreateFolderChain(const WindowsPath& path) {
  WindowsPath prefix;
  for (const std::u16string& name : path.names) {
    prefix.names.push_back(name);
    HostLocation location = standin::Locate(prefix);
    if (location.state == State::kFound) {
      struct stat st;
      if (::stat(location.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return ERROR_PATH_NOT_FOUND;
      }
      continue;
    }
    if (location.state != State::kParentFound) {
      return ERROR_PATH_NOT_FOUND;
    }
    if (DeniedToLimitedUser(prefix)) {
      return ERROR_ACCESS_DENIED;
    }
    if (::mkdir(location.host.c_str(), 0777) != 0 && errno != EEXIST) {
      return ErrorFromErrno(errno);
    }
  }
  return ERROR_SUCCESS;
}

// The Windows path a shell folder id names, or empty for ids the stand-in
// does not know.
std::u16string ShellFolder(int id) {
  const standin::Machine& machine = standin::Machine::Current();
  switch (id) {
    case CSIDL_COMMON_APPDATA:
      return machine.CommonAppData();
    case CSIDL_APPDATA:
      return machine.UserAppData();
    case CSIDL_PROGRAM_FILES:
      return machine.ProgramFiles();
    default:
      return std::u16string();
  }
}

// A temporary-folder override from the environment, taken only when it is
// a Windows path: a Linux TMP of /tmp means nothing on the C: drive.
bool WindowsTempOverride(const char* variable, std::u16string* folder) {
  const char* value = std::getenv(variable);
  if (value == nullptr || std::strlen(value) < 3 || value[1] != ':' ||
      (value[2] != '\\' && value[2] != '/')) {
    return false;
  }
  *folder = standin::Utf8ToUtf16(value);
  std::replace(folder->begin(), folder->end(), u'/', u'\\');
  return true;
}

std::size_t Length(LPCWSTR text) {
  std::size_t length = 0;
  while (text[length] != 0) {
    ++length;
  }
  return length;
}

}  // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

DWORD GetTempPathW(DWORD bufferChars, LPWSTR buffer) {
  std::u16string folder;
  if (!WindowsTempOverride("TMP", &folder) && !WindowsTempOverride("TEMP", &folder)) {
    folder = standin::Machine::Current().UserTemp();
  }
  if (folder.empty() || folder.back() != u'\\') {
    folder += u'\\';
  }
  auto length = static_cast<DWORD>(folder.size());
  if (buffer == nullptr || bufferChars <= length) {
    // Too small: the size needed, terminating null included; the buffer
    // is cleared, as current Windows does.
    if (buffer != nullptr) {
      std::fill(buffer, buffer + bufferChars, u'\0');
    }
    return length + 1;
  }
  std::copy(folder.begin(), folder.end(), buffer);
  buffer[length] = 0;
  return length;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  std::lock_guard<std::mutex> guard(standin::FilesMutex());
  Existing file = LookUpExisting(path);
  if (file.error != ERROR_SUCCESS) {
    return Fail(file.error, INVALID_FILE_ATTRIBUTES);
  }
  return standin::ReportedAttributes(file.location.host, file.st);
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  std::lock_guard<std::mutex> guard(standin::FilesMutex());
  Existing file = LookUpExisting(path);
  if (file.error != ERROR_SUCCESS) {
    return Fail(file.error, 0);
  }
  if (DeniedToLimitedUser(file.path)) {
    return Fail(ERROR_ACCESS_DENIED, 0);
  }
  int failure = standin::StoreAttributes(file.location.host, file.st, attributes);
  if (failure != 0) {
    return Fail(ErrorFromErrno(failure), 0);
  }
  return 1;
}

namespace {

constexpr char kSecurityAttribute[] = "user.vantor.sd";

// The length of a self-relative descriptor: its header and the owner and
// DACL it points at (the only parts the program sets); 0 when it is none.
std::size_t DescriptorLength(const BYTE* bytes) {
  auto word = [&](std::size_t at) {
    return static_cast<std::size_t>(bytes[at] | bytes[at + 1] << 8);
  };
  auto dword = [&](std::size_t at) { return word(at) | word(at + 2) << 16; };
  const std::size_t control = word(2);
  if (bytes[0] != 1 || (control & SE_SELF_RELATIVE) == 0) {
    return 0;
  }
  std::size_t end = 20;
  if (const std::size_t owner = dword(4); owner != 0) {
    end = std::max(end, owner + 8 + 4 * static_cast<std::size_t>(bytes[owner + 1]));
  }
  if (const std::size_t dacl = dword(16); dacl != 0 && (control & SE_DACL_PRESENT) != 0) {
    end = std::max(end, dacl + word(dacl + 2));
  }
  return end;
}

}  // namespace

BOOL SetFileSecurityW(LPCWSTR path, DWORD, const void* descriptor) {
  std::lock_guard<std::mutex> guard(standin::FilesMutex());
  Existing file = LookUpExisting(path);
  if (file.error != ERROR_SUCCESS) {
    return Fail(file.error, 0);
  }
  if (DeniedToLimitedUser(file.path)) {
    return Fail(ERROR_ACCESS_DENIED, 0);
  }
  const auto* bytes = static_cast<const BYTE*>(descriptor);
  const std::size_t length = bytes != nullptr ? DescriptorLength(bytes) : 0;
  if (length == 0) {
    return Fail(ERROR_INVALID_SECURITY_DESCR, 0);
  }
  if (::setxattr(file.location.host.c_str(), kSecurityAttribute, bytes, length, 0) != 0) {
    return Fail(ErrorFromErrno(errno), 0);
  }
  return 1;
}

BOOL GetFileSecurityW(LPCWSTR path, DWORD, void* descriptor, DWORD length, DWORD* needed) {
  std::lock_guard<std::mutex> guard(standin::FilesMutex());
  Existing file = LookUpExisting(path);
  if (file.error != ERROR_SUCCESS) {
    return Fail(file.error, 0);
  }
  BYTE stored[1024] = {1, 0, 0, 0x80};  // no owner, no DACL
  ssize_t size = ::getxattr(file.location.host.c_str(), kSecurityAttribute, stored, sizeof stored);
  if (size <= 0) {
    size = 20;
  }
  if (needed != nullptr) {
    *needed = static_cast<DWORD>(size);
  }
  if (descriptor == nullptr || length < static_cast<DWORD>(size)) {
    return Fail(ERROR_INSUFFICIENT_BUFFER, 0);
  }
  std::memcpy(descriptor, stored, static_cast<std::size_t>(size));
  return 1;
}

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path) {
  std::u16string folder = ShellFolder(csidl & ~kCsidlFlagMask);
  if (path == nullptr) {
    return E_INVALIDARG;
  }
  path[0] = 0;
  if (folder.empty() || folder.size() >= MAX_PATH) {
    return E_INVALIDARG;
  }
  if ((csidl & kCsidlFlagDontVerify) == 0) {
    std::lock_guard<std::mutex> guard(standin::FilesMutex());
    WindowsPath parsed;
    if (standin::ParseWindowsPath(folder, &parsed) != ERROR_SUCCESS) {
      return E_FAIL;
    }
    HostLocation location = standin::Locate(parsed);
    struct stat st;
    bool present = location.state == State::kFound && ::stat(location.host.c_str(), &st) == 0 &&
                   S_ISDIR(st.st_mode);
    if (!present) {
      if ((csidl & CSIDL_FLAG_CREATE) == 0) {
        return E_FAIL;
      }
      DWORD error = CreateFolderChain(parsed);
      if (error != ERROR_SUCCESS) {
        return static_cast<HRESULT>(0x80070000u | error);
      }
    }
  }
  std::copy(folder.begin(), folder.end(), path);
  path[folder.size()] = 0;
  return S_OK;
}

int SHCreateDirectoryExW(HWND, LPCWSTR path, const void*) {
  auto finish = [](DWORD error) {
    lastError = error;
    return static_cast<int>(error);
  };
  if (path == nullptr) {
    return finish(ERROR_BAD_PATHNAME);
  }
  std::u16string_view text(path);
  // Only a full path will do: a drive and its root, or a UNC name.
  bool full = (text.size() >= 3 && text[1] == u':' && (text[2] == u'\\' || text[2] == u'/')) ||
              standin::IsUncPath(text);
  if (!full) {
    return finish(ERROR_BAD_PATHNAME);
  }
  if (text.size() > kMaxFolderPath) {
    return finish(ERROR_FILENAME_EXCED_RANGE);
  }
  std::lock_guard<std::mutex> guard(standin::FilesMutex());
  WindowsPath parsed;
  DWORD error = standin::ParseWindowsPath(text, &parsed);
  if (error != ERROR_SUCCESS) {
    return finish(error);
  }
  if (standin::Locate(parsed).state == State::kFound) {
    return finish(ERROR_ALREADY_EXISTS);
  }
  return finish(CreateFolderChain(parsed));
}

int SHCreateDirectory(HWND owner, LPCWSTR path) {
  return SHCreateDirectoryExW(owner, path, nullptr);
}

BOOL CreateDirectoryW(LPCWSTR path, void*) {
  if (path == nullptr) {
    return Fail(ERROR_PATH_NOT_FOUND, 0);
  }
  if (Length(path) > kMaxFolderPath) {
    return Fail(ERROR_FILENAME_EXCED_RANGE, 0);
  }
  std::lock_guard<std::mutex> guard(standin::FilesMutex());
  WindowsPath parsed;
  DWORD error = standin::ParseWindowsPath(path, &parsed);
  if (error != ERROR_SUCCESS) {
    return Fail(error, 0);
  }
  HostLocation location = standin::Locate(parsed);
  if (location.state == State::kFound) {
    return Fail(ERROR_ALREADY_EXISTS, 0);
  }
  if (location.state == State::kParentMissing) {
    return Fail(ERROR_PATH_NOT_FOUND, 0);
  }
  if (DeniedToLimitedUser(parsed)) {
    return Fail(ERROR_ACCESS_DENIED, 0);
  }
  if (::mkdir(location.host.c_str(), 0777) != 0) {
    return Fail(ErrorFromErrno(errno), 0);
  }
  return 1;
}

LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file) {
  if (dest == nullptr) {
    return nullptr;
  }
  if (dir == nullptr && file == nullptr) {
    dest[0] = 0;
    return nullptr;
  }
  std::u16string_view folder = dir != nullptr ? std::u16string_view(dir) : std::u16string_view();
  std::u16string_view name = file != nullptr ? std::u16string_view(file) : std::u16string_view();
  std::u16string result;
  if (!standin::CombinePaths(folder, name, &result)) {
    dest[0] = 0;
    return nullptr;
  }
  std::copy(result.begin(), result.end(), dest);
  dest[result.size()] = 0;
  return dest;
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, void*, DWORD creation,
                   DWORD flagsAndAttributes, HANDLE) {
  if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING) {
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  if (path == nullptr) {
    return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  std::lock_guard<std::mutex> guard(standin::FilesMutex());
  WindowsPath parsed;
  DWORD error = standin::ParseWindowsPath(path, &parsed);
  if (error != ERROR_SUCCESS) {
    return Fail(error, INVALID_HANDLE_VALUE);
  }
  HostLocation location = standin::Locate(parsed);
  if (location.state == State::kParentMissing) {
    return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  DWORD rights = standin::SharedRights(access);
  DWORD newAttributes =
      (flagsAndAttributes & standin::kSettableAttributes) | FILE_ATTRIBUTE_ARCHIVE;
  int openFlags = O_CLOEXEC | O_NOCTTY;
  if ((rights & standin::kRightWrite) && (rights & standin::kRightRead)) {
    openFlags |= O_RDWR;
  } else if (rights & standin::kRightWrite) {
    openFlags |= O_WRONLY;
  } else {
    openFlags |= O_RDONLY;
  }
  // A handle that may only append writes at the end whatever its position.
  constexpr DWORD kWriteData = 0x2, kGenericAll = 0x10000000, kMaximumAllowed = 0x02000000;
  if ((access & FILE_APPEND_DATA) != 0 &&
      (access & (GENERIC_WRITE | kWriteData | kGenericAll | kMaximumAllowed)) == 0) {
    openFlags |= O_APPEND;
  }

  int fd = -1;
  bool existed = location.state == State::kFound;
  const bool linkItself = existed && (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0 &&
                          IsHostLink(location.host);
  if (linkItself) {
    if (creation == CREATE_NEW) {
      return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
    }
    if (creation != OPEN_EXISTING && creation != OPEN_ALWAYS) {
      return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    fd = OpenLinkItself(location.host);
    if (fd < 0) {
      return Fail(ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
    }
  } else if (existed) {
    Existing file;
    file.path = parsed;
    file.location = location;
    if (::stat(location.host.c_str(), &file.st) != 0) {
      return Fail(ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
    }
    if (S_ISDIR(file.st.st_mode)) {
      // Opening a folder needs backup semantics, which the seam does not offer.
      return Fail(creation == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED,
                  INVALID_HANDLE_VALUE);
    }
    if (parsed.trailingSeparator) {
      return Fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
    }
    if (creation == CREATE_NEW) {
      return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
    }
    bool truncates = creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
    bool changes = truncates || (rights & (standin::kRightWrite | standin::kRightDelete)) != 0;
    if (changes && DeniedToLimitedUser(parsed)) {
      return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    if (changes && IsReadOnlyFile(file)) {
      return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    if (creation == CREATE_ALWAYS && OverwriteDropsHiddenOrSystem(file, flagsAndAttributes)) {
      return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    error = CheckInUse(file, rights, shareMode, truncates);
    if (error != ERROR_SUCCESS) {
      return Fail(error, INVALID_HANDLE_VALUE);
    }
    fd = ::open(location.host.c_str(), openFlags | (truncates ? O_TRUNC : 0));
    if (fd < 0 && truncates && (openFlags & O_ACCMODE) == O_RDONLY) {
      // Truncating through a handle that only reads: the file is cut to
      // nothing all the same.
      fd = ::open(location.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (fd >= 0 && ::truncate(location.host.c_str(), 0) != 0) {
        ::close(fd);
        fd = -1;
      }
    }
    if (fd < 0) {
      return Fail(ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
    }
    if (creation == CREATE_ALWAYS) {
      // Replacing a file gives it the attributes asked for now.
      struct stat st;
      if (::fstat(fd, &st) == 0) {
        standin::StoreAttributes(location.host, st, newAttributes);
      }
    }
  } else {
    if (creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING) {
      return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    }
    if (parsed.trailingSeparator) {
      return Fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);
    }
    if (DeniedToLimitedUser(parsed)) {
      return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
    // Windows knows no execute bit: any file may be started, so a new file
    // gets one (a program written out and then run, such as the companion's
    // installer).
    fd = ::open(location.host.c_str(), openFlags | O_CREAT | O_EXCL, 0777);
    if (fd < 0) {
      return Fail(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno),
                  INVALID_HANDLE_VALUE);
    }
    // A new file is marked for backup, with whatever else was asked; a
    // read-only one is still written through this handle.
    struct stat st;
    if (::fstat(fd, &st) == 0) {
      standin::StoreAttributes(location.host, st, newAttributes);
    }
  }

  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int failure = errno;
    ::close(fd);
    return Fail(ErrorFromErrno(failure), INVALID_HANDLE_VALUE);
  }
  auto object =
      std::make_shared<FileObject>(fd, rights, standin::IdentityOf(st), location.host, linkItself);
  standin::AddOpen(standin::IdentityOf(st), fd, linkItself ? 0 : rights, shareMode, object.get());
  HANDLE handle = standin::RegisterHandle(object);
  lastError = existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS)
                  ? ERROR_ALREADY_EXISTS
                  : ERROR_SUCCESS;
  return handle;
}

BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void*) {
  if (written != nullptr) {
    *written = 0;
  }
  std::shared_ptr<FileObject> object = standin::LookupHandleAs<FileObject>(file);
  if (object == nullptr) {
    if (auto pipe = standin::LookupHandleAs<standin::PipeEnd>(file)) {
      return standin::WritePipe(*pipe, data, size, written);
    }
    return Fail(ERROR_INVALID_HANDLE, 0);
  }
  if ((object->rights() & standin::kRightWrite) == 0) {
    return Fail(ERROR_ACCESS_DENIED, 0);
  }
  const auto* bytes = static_cast<const char*>(data);
  DWORD done = 0;
  while (done < size) {
    // In steps, each let go of once written when it is the program's own
    // resource bytes: a payload written out of its resource (the toolbar
    // library, about a megabyte) need not stay resident as a whole.
    const DWORD step = std::min<DWORD>(size - done, kWriteStep);
    ssize_t count = ::write(object->fd(), bytes + done, step);
    if (count > 0) {
      standin::ReleaseResourcePages(bytes + done, static_cast<std::size_t>(count));
    }
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      // A full disk takes what fits and reports the rest as not written.
      int failure = count == 0 ? ENOSPC : errno;
      if (written != nullptr) {
        *written = done;
      }
      return Fail(ErrorFromErrno(failure), 0);
    }
    done += static_cast<DWORD>(count);
  }
  // A fault may have mapped pages ahead of the step it was for.
  standin::ReleaseResourcePages(bytes, done);
  if (written != nullptr) {
    *written = done;
  }
  return 1;
}

BOOL ReadFile(HANDLE file, void* data, DWORD size, DWORD* read, void*) {
  if (read != nullptr) {
    *read = 0;
  }
  std::shared_ptr<FileObject> object = standin::LookupHandleAs<FileObject>(file);
  if (object == nullptr) {
    if (auto pipe = standin::LookupHandleAs<standin::PipeEnd>(file)) {
      return standin::ReadPipe(*pipe, data, size, read);
    }
    return Fail(ERROR_INVALID_HANDLE, 0);
  }
  if ((object->rights() & standin::kRightRead) == 0) {
    return Fail(ERROR_ACCESS_DENIED, 0);
  }
  ssize_t count = 0;
  do {
    count = ::read(object->fd(), data, size);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    return Fail(ErrorFromErrno(errno), 0);
  }
  // At the end of the file Windows reports success with nothing read.
  if (read != nullptr) {
    *read = static_cast<DWORD>(count);
  }
  return 1;
}

BOOL CloseHandle(HANDLE handle) {
  // INVALID_HANDLE_VALUE is also the pseudo handle of the current process,
  // and closing that does nothing and succeeds.
  if (handle == INVALID_HANDLE_VALUE) {
    return 1;
  }
  // Find handles are not kernel handles: only FindClose closes them.
  if (standin::LookupHandleAs<FindObject>(handle) != nullptr) {
    return Fail(ERROR_INVALID_HANDLE, 0);
  }
  return standin::CloseRegisteredHandle(handle);
}

DWORD GetFileType(HANDLE file) {
  if (standin::LookupHandleAs<FileObject>(file) != nullptr) {
    return FILE_TYPE_DISK;
  }
  if (standin::LookupHandleAs<standin::PipeEnd>(file) != nullptr) {
    return FILE_TYPE_PIPE;
  }
  return Fail(ERROR_INVALID_HANDLE, FILE_TYPE_UNKNOWN);
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
  std::shared_ptr<FileObject> object = standin::LookupHandleAs<FileObject>(file);
  if (object == nullptr) {
    return Fail(ERROR_INVALID_HANDLE, 0);
  }
  struct stat st;
  if (::fstat(object->fd(), &st) != 0) {
    return Fail(ErrorFromErrno(errno), 0);
  }
  std::memset(information, 0, sizeof *information);
  if (object->link()) {
    information->dwFileAttributes = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE;
  } else {
    std::lock_guard<std::mutex> guard(standin::FilesMutex());
    information->dwFileAttributes = standin::ReportedAttributes(object->host(), st);
  }
  ToFileTime(st.st_ctim, &information->ftCreationTime);
  ToFileTime(st.st_atim, &information->ftLastAccessTime);
  ToFileTime(st.st_mtim, &information->ftLastWriteTime);
  information->dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev);
  const auto size = static_cast<std::uint64_t>(S_ISDIR(st.st_mode) ? 0 : st.st_size);
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(size);
  information->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  const auto index = static_cast<std::uint64_t>(st.st_ino);
  information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
  information->nFileIndexLow = static_cast<DWORD>(index);
  return 1;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  std::shared_ptr<FileObject> object = standin::LookupHandleAs<FileObject>(file);
  if (object == nullptr) {
    return Fail(ERROR_INVALID_HANDLE, INVALID_SET_FILE_POINTER);
  }
  // Without a high part the distance is a signed 32-bit number.
  std::int64_t offset =
      distanceHigh != nullptr
          ? static_cast<std::int64_t>(
                (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
                static_cast<std::uint32_t>(distance))
          : distance;
  std::int64_t base = 0;
  if (method == FILE_CURRENT) {
    base = ::lseek(object->fd(), 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    base = ::fstat(object->fd(), &st) == 0 ? st.st_size : -1;
  } else if (method != FILE_BEGIN) {
    return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  }
  if (base < 0) {
    return Fail(ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
  }
  const std::int64_t position = base + offset;
  if (position < 0) {
    return Fail(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
  }
  if (::lseek(object->fd(), position, SEEK_SET) < 0) {
    return Fail(ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
  }
  if (distanceHigh != nullptr) {
    *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
  }
  // A position whose low part looks like the failure value is told apart
  // by a last error of ERROR_SUCCESS.
  lastError = ERROR_SUCCESS;
  return static_cast<DWORD>(position);
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  std::lock_guard<std::mutex> guard(standin::FilesMutex());
  Existing source = LookUpExisting(existing);
  if (source.error != ERROR_SUCCESS) {
    return Fail(source.error, 0);
  }
  if (DeniedToLimitedUser(source.path)) {
    return Fail(ERROR_ACCESS_DENIED, 0);
  }
  // Renaming opens the source for deletion, sharing everything.
  const DWORD shareAll = standin::kRightRead | standin::kRightWrite | standin::kRightDelete;
  DWORD error = CheckInUse(source, standin::kRightDelete, shareAll, false);
  if (error != ERROR_SUCCESS) {
    return Fail(error, 0);
  }
  WindowsPath targetPath;
  HostLocation location;
  error = LocateTarget(target, &targetPath, &location);
  if (error != ERROR_SUCCESS) {
    return Fail(error, 0);
  }
  if (DeniedToLimitedUser(targetPath)) {
    return Fail(ERROR_ACCESS_DENIED, 0);
  }
  if (location.state == State::kFound) {
    Existing old;
    old.path = targetPath;
    old.location = location;
    if (::stat(location.host.c_str(), &old.st) != 0) {
      return Fail(ErrorFromErrno(errno), 0);
    }
    const bool sameFile = standin::IdentityOf(old.st) == standin::IdentityOf(source.st);
    if (!sameFile) {
      if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
        return Fail(ERROR_ALREADY_EXISTS, 0);
      }
      // A folder or a read-only file is never replaced.
      if (S_ISDIR(old.st.st_mode) || S_ISDIR(source.st.st_mode) || IsReadOnlyFile(old)) {
        return Fail(ERROR_ACCESS_DENIED, 0);
      }
      error = CheckInUse(old, standin::kRightDelete, shareAll, false);
      if (error != ERROR_SUCCESS) {
        return Fail(error, 0);
      }
    }
  }
  if (::rename(source.location.host.c_str(), location.host.c_str()) != 0) {
    return Fail(ErrorFromErrno(errno), 0);
  }
  return 1;
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
  std::lock_guard<std::mutex> guard(standin::FilesMutex());
  Existing source = LookUpExisting(existing);
  if (source.error != ERROR_SUCCESS) {
    return Fail(source.error, 0);
  }
  if (S_ISDIR(source.st.st_mode)) {
    return Fail(ERROR_ACCESS_DENIED, 0);
  }
  // The source is read by a handle that lets others read and delete it but
  // not write it, as Windows opens it: a file that some handle writes is
  // not copied.
  DWORD error = CheckInUse(source, standin::kRightRead, kCopySourceShare, false);
  if (error != ERROR_SUCCESS) {
    return Fail(error, 0);
  }

  WindowsPath targetPath;
  HostLocation location;
  error = LocateTarget(target, &targetPath, &location);
  if (error != ERROR_SUCCESS) {
    return Fail(error, 0);
  }
  if (location.state != State::kFound && DeniedToLimitedUser(targetPath)) {
    return Fail(ERROR_ACCESS_DENIED, 0);
  }
  if (location.state == State::kFound) {
    Existing old;
    old.path = targetPath;
    old.location = location;
    if (::stat(location.host.c_str(), &old.st) != 0) {
      return Fail(ErrorFromErrno(errno), 0);
    }
    if (S_ISDIR(old.st.st_mode)) {
      return Fail(ERROR_ACCESS_DENIED, 0);
    }
    if (standin::IdentityOf(old.st) == standin::IdentityOf(source.st)) {
      return Fail(ERROR_SHARING_VIOLATION, 0);
    }
    if (failIfExists) {
      return Fail(ERROR_FILE_EXISTS, 0);
    }
    if (DeniedToLimitedUser(targetPath)) {
      return Fail(ERROR_ACCESS_DENIED, 0);
    }
    // Windows will not copy over a read-only or hidden file.
    if (standin::StoredAttributes(old.location.host, old.st) &
        (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) {
      return Fail(ERROR_ACCESS_DENIED, 0);
    }
    // The target is written by a handle that shares nothing.
    error = CheckInUse(old, standin::kRightWrite | standin::kRightDelete, 0, true);
    if (error != ERROR_SUCCESS) {
      return Fail(error, 0);
    }
  }

  // Copy into a file that has no name yet and name it only once it is
  // complete (a new target directly, an old one replaced by a rename from a
  // temporary name beside it): a copy that fails, or a process killed while
  // copying, leaves neither a half-written target nor a stray file. A file
  // system without unnamed files gets the temporary name from the start.
  CopySource held(source.location.host);
  if (held.fd() < 0) {
    return Fail(ErrorFromErrno(errno), 0);
  }
  // Another process may have started writing it since the check above; the
  // hold now keeps any later writer out.
  if (standin::WrittenByAnotherProcess(held.fd())) {
    return Fail(ERROR_SHARING_VIOLATION, 0);
  }
  const int in = held.fd();
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary =
      location.host.parent_path() / (".vt-copy-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(counter.fetch_add(1)) + ".tmp");
  int out = ::open(location.host.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  const bool unnamed = out >= 0;
  if (!unnamed) {
    out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (out < 0) {
    return Fail(ErrorFromErrno(errno), 0);
  }
  // The unnamed file is reached through its descriptor until it is linked.
  const std::filesystem::path written =
      unnamed ? std::filesystem::path("/proc/self/fd/" + std::to_string(out)) : temporary;
  bool named = !unnamed;
  bool placed = false;
  int failure = 0;
  std::vector<char> buffer(1 << 16);
  while (failure == 0) {
    ssize_t count = ::read(in, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      failure = errno;
      break;
    }
    if (count == 0) {
      break;
    }
    for (ssize_t done = 0; done < count && failure == 0;) {
      ssize_t wrote = ::write(out, buffer.data() + done, static_cast<std::size_t>(count - done));
      if (wrote < 0 && errno == EINTR) {
        continue;
      }
      if (wrote <= 0) {
        failure = wrote == 0 ? ENOSPC : errno;
      } else {
        done += wrote;
      }
    }
  }
  if (failure == 0 && ::fsync(out) != 0) {
    failure = errno;
  }
  if (failure == 0) {
    // The copy keeps the source's last-write time and attributes, and is
    // marked for backup.
    struct timespec times[2] = {source.st.st_atim, source.st.st_mtim};
    ::futimens(out, times);
  }
  if (failure == 0) {
    struct stat st;
    if (::fstat(out, &st) == 0) {
      standin::StoreAttributes(
          written, st,
          standin::StoredAttributes(source.location.host, source.st) | FILE_ATTRIBUTE_ARCHIVE);
    }
    if (!named && location.state != State::kFound &&
        ::linkat(AT_FDCWD, written.c_str(), AT_FDCWD, location.host.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
      placed = true;
    } else if (!named) {
      if (::linkat(AT_FDCWD, written.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) ==
          0) {
        named = true;
      } else {
        failure = errno;
      }
    }
  }
  if (::close(out) != 0 && failure == 0) {
    failure = errno;
  }
  if (failure == 0 && !placed && ::rename(temporary.c_str(), location.host.c_str()) != 0) {
    failure = errno;
  }
  if (failure != 0) {
    if (named) {
      ::unlink(temporary.c_str());
    }
    return Fail(ErrorFromErrno(failure), 0);
  }
  return 1;
}

BOOL DeleteFileW(LPCWSTR path) {
  std::lock_guard<std::mutex> guard(standin::FilesMutex());
  Existing file = LookUpExisting(path);
  if (file.error != ERROR_SUCCESS) {
    return Fail(file.error, 0);
  }
  if (S_ISDIR(file.st.st_mode)) {
    return Fail(ERROR_ACCESS_DENIED, 0);
  }
  if (DeniedToLimitedUser(file.path)) {
    return Fail(ERROR_ACCESS_DENIED, 0);
  }
  // Deleting opens the file for deletion, sharing everything.
  DWORD error =
      CheckInUse(file, standin::kRightDelete,
                 standin::kRightRead | standin::kRightWrite | standin::kRightDelete, false);
  if (error != ERROR_SUCCESS) {
    return Fail(error, 0);
  }
  if (IsReadOnlyFile(file)) {
    return Fail(ERROR_ACCESS_DENIED, 0);
  }
  if (::unlink(file.location.host.c_str()) != 0) {
    return Fail(ErrorFromErrno(errno), 0);
  }
  return 1;
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  if (pattern == nullptr || data == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  std::lock_guard<std::mutex> guard(standin::FilesMutex());
  WindowsPath parsed;
  DWORD error = standin::ParseWindowsPath(pattern, &parsed, true);
  if (error != ERROR_SUCCESS) {
    return Fail(error, INVALID_HANDLE_VALUE);
  }
  // "C:\" and "C:\folder\" name no entry: the pattern is empty.
  if (parsed.IsRoot() || parsed.trailingSeparator) {
    return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  WindowsPath folder = parsed.Parent();
  const std::u16string& wanted = parsed.names.back();
  HostLocation location = standin::Locate(folder);
  struct stat folderStat;
  if (location.state != State::kFound || ::stat(location.host.c_str(), &folderStat) != 0 ||
      !S_ISDIR(folderStat.st_mode)) {
    return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  }

  struct Found {
    std::u16string upper;
    WIN32_FIND_DATAW data;
  };
  std::vector<Found> found;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(location.host.c_str()), ::closedir);
  if (!dir) {
    return Fail(ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
  }
  std::u16string name;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view hostName = entry->d_name;
    if (hostName == "." || hostName == "..") {
      continue;
    }
    if (!standin::FromHostName(entry->d_name, &name) || name.size() >= MAX_PATH ||
        !standin::MatchesPattern(wanted, name)) {
      continue;
    }
    std::filesystem::path host = location.host / entry->d_name;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) {
      continue;
    }
    Found item{standin::Upcase(name), {}};
    FillFindData(name, host, st, &item.data);
    found.push_back(item);
  }
  // NTFS hands entries out in the order of their upper-case names.
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.upper < b.upper; });

  std::vector<WIN32_FIND_DATAW> entries;
  // Every folder but the root lists itself and its parent first.
  if (!folder.IsRoot()) {
    const std::u16string self = u".", parent = u"..";
    struct stat parentStat;
    if (standin::MatchesPattern(wanted, self)) {
      entries.emplace_back();
      FillFindData(self, location.host, folderStat, &entries.back());
    }
    if (standin::MatchesPattern(wanted, parent) &&
        ::stat(location.host.parent_path().c_str(), &parentStat) == 0) {
      entries.emplace_back();
      FillFindData(parent, location.host.parent_path(), parentStat, &entries.back());
    }
  }
  for (const Found& item : found) {
    entries.push_back(item.data);
  }
  if (entries.empty()) {
    return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  *data = entries.front();
  entries.erase(entries.begin());
  return standin::RegisterHandle(std::make_shared<FindObject>(std::move(entries)));
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
  std::shared_ptr<FindObject> object = standin::LookupHandleAs<FindObject>(find);
  if (object == nullptr) {
    return Fail(ERROR_INVALID_HANDLE, 0);
  }
  if (!object->Next(data)) {
    return Fail(ERROR_NO_MORE_FILES, 0);
  }
  return 1;
}

BOOL FindClose(HANDLE find) {
  if (standin::LookupHandleAs<FindObject>(find) == nullptr) {
    return Fail(ERROR_INVALID_HANDLE, 0);
  }
  return standin::CloseRegisteredHandle(find);
}

}  // namespace os
