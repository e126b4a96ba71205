// Private namespaces of the stand-in.
//
// A boundary descriptor is a handle that holds its name and its SIDs. A
// namespace is a record file in the machine's objects folder, named by a
// digest of its alias and its boundary (two namespaces of one alias and
// different boundaries are two), holding its access lines
// (os/standin/object_security.h); byte 1 of it is read-locked by every
// process with a handle to the namespace, which exists while one does, as
// mutexes do (mutex.cpp). A process that has a namespace open finds objects
// in it by "alias\name": its table maps each alias it opened to its
// namespace.
//
// Where it knowingly differs from Windows: being within a boundary is judged
// only for the SIDs a machine of the stand-in knows (every user, the
// Administrators group); any other SID puts the caller outside it. The
// namespace stays findable while any process has it open, also after its
// creator closed it.
#include "os/standin/namespaces.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "os/errors.h"
#include "os/files.h"
#include "os/security.h"
#include "os/standin/handles.h"
#include "os/standin/kernel_objects.h"
#include "os/standin/machine.h"
#include "os/standin/object_security.h"
#include "os/standin/text_encoding.h"

namespace standin {

namespace {

constexpr os::DWORD kDirectoryTraverse = 0x0002u;
constexpr GenericMapping kDirectoryMapping = {0x00020003u, 0x0002000Cu, 0x00020003u, 0x000F000Fu};
constexpr os::BYTE kWorldSid[] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
constexpr os::BYTE kAdministratorsSid[] = {1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 0x02, 0, 0};

struct BoundaryObject : HandleObject {
  std::u16string name;
  std::vector<std::vector<os::BYTE>> sids;
};

struct NamespaceObject : HandleObject {
  ~NamespaceObject() override {
    if (fd >= 0) ::close(fd);
  }
  int fd = -1;
  std::u16string alias;
  std::string key;
};

// The aliases this process has open, and how many handles each has.
std::mutex aliasLock;
std::map<std::u16string, std::pair<std::string, int>> aliases;

// FNV-1a, so that every process of the machine derives the same name.
std::string Digest(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash = (hash ^ c) * 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

std::string NamespaceKey(const std::u16string& alias, const BoundaryObject& boundary) {
  std::string identity = Utf16ToUtf8(alias) + '\n' + Utf16ToUtf8(boundary.name) + '\n';
  for (const auto& sid : boundary.sids) {
    for (os::BYTE b : sid) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", b);
      identity += hex;
    }
    identity += ' ';
  }
  return "namespace-" + Digest(identity);
}

bool SameSid(const std::vector<os::BYTE>& sid, const os::BYTE* bytes, std::size_t size) {
  return sid.size() == size && std::memcmp(sid.data(), bytes, size) == 0;
}

// Whether the process's token holds every SID of the boundary.
bool WithinBoundary(const BoundaryObject& boundary) {
  const bool admin = HasAdministratorRights(Machine::Current().Config());
  for (const auto& sid : boundary.sids) {
    if (SameSid(sid, kWorldSid, sizeof kWorldSid)) continue;
    if (admin && SameSid(sid, kAdministratorsSid, sizeof kAdministratorsSid)) continue;
    return false;
  }
  return true;
}

std::string ReadAll(int fd) {
  char buffer[1024];
  const ssize_t length = ::pread(fd, buffer, sizeof buffer - 1, 0);
  return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

os::HANDLE OpenOrCreate(const os::SECURITY_ATTRIBUTES* attributes, void* boundaryHandle,
                        const char16_t* alias, bool create) {
  auto boundary = LookupHandleAs<BoundaryObject>(static_cast<os::HANDLE>(boundaryHandle));
  if (boundary == nullptr || alias == nullptr || *alias == 0) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (create && !WithinBoundary(*boundary)) {
    os::SetLastError(os::ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::string key = NamespaceKey(alias, *boundary);
  const std::filesystem::path folder = ObjectsFolderInUse();
  ObjectsLock lock(folder);
  const int fd =
      ::open((folder / (key + ".namespace")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (!lock.Held() || fd < 0) {
    if (fd >= 0) ::close(fd);
    os::SetLastError(os::ERROR_ACCESS_DENIED);
    return nullptr;
  }
  bool exists = LockedElsewhere(fd, 1);
  {
    std::lock_guard<std::mutex> guard(aliasLock);
    auto found = aliases.find(alias);
    exists = exists || (found != aliases.end() && found->second.first == key);
  }
  auto fail = [fd](os::LONG error) -> os::HANDLE {
    ::close(fd);
    os::SetLastError(error);
    return nullptr;
  };
  ObjectAccess access;
  if (create) {
    if (exists) {
      return fail(os::ERROR_ALREADY_EXISTS);
    }
    const os::LONG refused =
        AccessFor(attributes, Machine::Current().Config().userName, kDirectoryMapping, &access);
    if (refused != os::ERROR_SUCCESS) {
      return fail(refused);
    }
    const std::string text = AccessLines(access);
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
      return fail(os::ERROR_ACCESS_DENIED);
    }
  } else if (!exists) {
    return fail(os::ERROR_FILE_NOT_FOUND);
  } else if (!ReadAccessLines(ReadAll(fd), &access) ||
             (GrantedToCurrentUser(access) & kDirectoryTraverse) == 0) {
    return fail(os::ERROR_ACCESS_DENIED);
  }
  LockByte(fd, 1, F_RDLCK);
  auto object = std::make_shared<NamespaceObject>();
  object->fd = fd;
  object->alias = alias;
  object->key = key;
  {
    std::lock_guard<std::mutex> guard(aliasLock);
    auto& entry = aliases[alias];
    entry.first = key;
    ++entry.second;
  }
  return RegisterHandle(object);
}

os::HANDLE OS_WINAPI CreateBoundaryDescriptorW(os::LPCWSTR name, os::DWORD flags) {
  if (name == nullptr || flags != 0) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto boundary = std::make_shared<BoundaryObject>();
  boundary->name = name;
  return RegisterHandle(boundary);
}

os::BOOL OS_WINAPI AddSIDToBoundaryDescriptor(os::HANDLE* boundaryHandle, os::PSID sid) {
  auto boundary =
      boundaryHandle != nullptr ? LookupHandleAs<BoundaryObject>(*boundaryHandle) : nullptr;
  const auto* bytes = static_cast<const os::BYTE*>(sid);
  if (boundary == nullptr || bytes == nullptr || bytes[0] != 1 || bytes[1] > 15) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return 0;
  }
  boundary->sids.emplace_back(bytes, bytes + 8 + std::ptrdiff_t{4} * bytes[1]);
  return 1;
}

void OS_WINAPI DeleteBoundaryDescriptor(os::HANDLE boundary) {
  if (LookupHandleAs<BoundaryObject>(boundary) != nullptr) {
    CloseRegisteredHandle(boundary);
  }
}

os::HANDLE OS_WINAPI CreatePrivateNamespaceW(os::SECURITY_ATTRIBUTES* attributes, void* boundary,
                                             os::LPCWSTR alias) {
  return OpenOrCreate(attributes, boundary, alias, true);
}

os::HANDLE OS_WINAPI OpenPrivateNamespaceW(void* boundary, os::LPCWSTR alias) {
  return OpenOrCreate(nullptr, boundary, alias, false);
}

os::BYTE OS_WINAPI ClosePrivateNamespace(os::HANDLE handle, os::DWORD) {
  auto object = LookupHandleAs<NamespaceObject>(handle);
  if (object == nullptr) {
    os::SetLastError(os::ERROR_INVALID_HANDLE);
    return 0;
  }
  {
    std::lock_guard<std::mutex> guard(aliasLock);
    auto found = aliases.find(object->alias);
    if (found != aliases.end() && found->second.first == object->key &&
        --found->second.second == 0) {
      aliases.erase(found);
    }
  }
  return CloseRegisteredHandle(handle) != 0 ? 1 : 0;
}

bool HasPrefix(const std::u16string& name, const std::u16string& prefix) {
  if (name.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char16_t a = name[i];
    char16_t b = prefix[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b - u'A' + u'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

bool ObjectFileNameOf(const std::u16string& name, const char* suffix, std::string* file) {
  const std::size_t slash = name.find(u'\\');
  if (slash == std::u16string::npos || HasPrefix(name, u"Global\\") ||
      HasPrefix(name, u"Local\\")) {
    *file = ObjectFileName(name, suffix);
    return true;
  }
  std::lock_guard<std::mutex> guard(aliasLock);
  auto found = aliases.find(name.substr(0, slash));
  if (found == aliases.end()) {
    os::SetLastError(os::ERROR_PATH_NOT_FOUND);
    return false;
  }
  *file = found->second.first + "%5C" + ObjectFileName(name.substr(slash + 1), suffix);
  return true;
}

os::FARPROC NamespaceProc(const char* name) {
  if (Machine::Current().Config().windowsMajor < 6) {
    return nullptr;
  }
  struct Export {
    const char* name;
    os::FARPROC address;
  };
  static const Export kExports[] = {
      {"AddSIDToBoundaryDescriptor", reinterpret_cast<os::FARPROC>(&AddSIDToBoundaryDescriptor)},
      {"ClosePrivateNamespace", reinterpret_cast<os::FARPROC>(&ClosePrivateNamespace)},
      {"CreateBoundaryDescriptorW", reinterpret_cast<os::FARPROC>(&CreateBoundaryDescriptorW)},
      {"CreatePrivateNamespaceW", reinterpret_cast<os::FARPROC>(&CreatePrivateNamespaceW)},
      {"DeleteBoundaryDescriptor", reinterpret_cast<os::FARPROC>(&DeleteBoundaryDescriptor)},
      {"OpenPrivateNamespaceW", reinterpret_cast<os::FARPROC>(&OpenPrivateNamespaceW)},
  };
  for (const Export& entry : kExports) {
    if (std::strcmp(entry.name, name) == 0) return entry.address;
  }
  return nullptr;
}

}  // namespace standin
