#include "install/install_lock.h"

#include <cstring>
#include <vector>

#include "os/errors.h"
#include "os/files.h"
#include "os/mutex.h"
#include "os/process.h"
#include "os/security.h"
#include "os/system.h"

namespace vt {

namespace {

constexpr os::DWORD kLongestWaitSeconds = 24 * 60 * 60;
constexpr os::DWORD kMutexAllAccess = 0x001F0001u;
// What a private namespace's directory grants: DIRECTORY_ALL_ACCESS.
constexpr os::DWORD kDirectoryAllAccess = 0x000F000Fu;
constexpr os::DWORD kSelfRelative = 0x8000;
constexpr os::DWORD kDaclPresent = 0x0004;

// S-1-5-32-544 (BUILTIN\Administrators) and S-1-5-18 (SYSTEM), as Windows
// lays a SID out: revision, sub-authority count, authority, sub-authorities.
constexpr os::BYTE kAdministratorsSid[] = {1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 0x02, 0, 0};
constexpr os::BYTE kSystemSid[] = {1, 1, 0, 0, 0, 0, 0, 5, 0x12, 0, 0, 0};

os::DWORD Little(const os::BYTE* bytes, int size) {
  os::DWORD value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

void PutLittle(os::BYTE* bytes, os::DWORD value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes[i] = static_cast<os::BYTE>(value >> (8 * i));
  }
}

// Whether the `size` bytes at `sid` are one well-formed SID, and one of ours.
bool IsAdministratorsOrSystem(const os::BYTE* sid, os::DWORD size) {
  if (size < 8 || sid[0] != 1 || 8u + 4u * sid[1] > size) {
    return false;
  }
  const os::DWORD length = 8u + 4u * sid[1];
  return (length == sizeof kAdministratorsSid &&
          std::memcmp(sid, kAdministratorsSid, length) == 0) ||
         (length == sizeof kSystemSid && std::memcmp(sid, kSystemSid, length) == 0);
}

// A call of a system library, found at run time. The library is one the
// program imports from already, so it stays loaded: nothing to free.
template <class Proc>
Proc SystemCall(const char16_t* library, const char* name) {
  os::HMODULE module = os::LoadLibraryW(library);
  return module != nullptr ? reinterpret_cast<Proc>(os::GetProcAddress(module, name)) : nullptr;
}

// The private namespace's calls: all of them, or none.
struct NamespaceCalls {
  os::CreateBoundaryDescriptorWProc createBoundary = nullptr;
  os::AddSIDToBoundaryDescriptorProc addSid = nullptr;
  os::DeleteBoundaryDescriptorProc deleteBoundary = nullptr;
  os::CreatePrivateNamespaceWProc create = nullptr;
  os::OpenPrivateNamespaceWProc open = nullptr;
  os::ClosePrivateNamespaceProc close = nullptr;

  bool Present() const { return createBoundary != nullptr; }

  // Looked up each time: cheap, and a stand-in machine may change its
  // Windows between two locks of one process.
  static NamespaceCalls Find() {
    constexpr const char16_t* kKernel = u"kernel32.dll";
    NamespaceCalls c;
    c.createBoundary =
        SystemCall<os::CreateBoundaryDescriptorWProc>(kKernel, "CreateBoundaryDescriptorW");
    c.addSid =
        SystemCall<os::AddSIDToBoundaryDescriptorProc>(kKernel, "AddSIDToBoundaryDescriptor");
    c.deleteBoundary =
        SystemCall<os::DeleteBoundaryDescriptorProc>(kKernel, "DeleteBoundaryDescriptor");
    c.create = SystemCall<os::CreatePrivateNamespaceWProc>(kKernel, "CreatePrivateNamespaceW");
    c.open = SystemCall<os::OpenPrivateNamespaceWProc>(kKernel, "OpenPrivateNamespaceW");
    c.close = SystemCall<os::ClosePrivateNamespaceProc>(kKernel, "ClosePrivateNamespace");
    if (!c.createBoundary || !c.addSid || !c.deleteBoundary || !c.create || !c.open || !c.close) {
      return NamespaceCalls{};
    }
    return c;
  }
};

// Whether the process's token has the Administrators group enabled (a
// filtered token holds it for denying only). Where the call cannot be found
// the answer is yes: the lock's own calls then say what the user may do.
bool InAdministratorsGroup() {
  auto check = SystemCall<os::CheckTokenMembershipProc>(u"advapi32.dll", "CheckTokenMembership");
  if (check == nullptr) {
    return true;
  }
  os::BYTE sid[sizeof kAdministratorsSid];
  std::memcpy(sid, kAdministratorsSid, sizeof sid);
  os::BOOL member = 0;
  return check(nullptr, sid, &member) == 0 || member != 0;
}

// Whether the mutex's owner and access list are ones this program gives:
// read with GetKernelObjectSecurity, which every system the program runs on
// has; where it cannot be found there is nothing to compare.
bool MadeByUs(os::HANDLE mutex, os::DWORD* error) {
  auto read =
      SystemCall<os::GetKernelObjectSecurityProc>(u"advapi32.dll", "GetKernelObjectSecurity");
  if (read == nullptr) {
    return true;
  }
  constexpr os::DWORD kWhat = os::OWNER_SECURITY_INFORMATION | os::DACL_SECURITY_INFORMATION;
  std::vector<os::BYTE> descriptor(256);
  os::DWORD needed = 0;
  os::BOOL got =
      read(mutex, kWhat, descriptor.data(), static_cast<os::DWORD>(descriptor.size()), &needed);
  if (got == 0 && os::GetLastError() == static_cast<os::DWORD>(os::ERROR_INSUFFICIENT_BUFFER) &&
      needed > descriptor.size() && needed <= 65536) {
    descriptor.resize(needed);
    got = read(mutex, kWhat, descriptor.data(), needed, &needed);
  }
  if (got == 0) {
    *error = os::GetLastError();
    return false;
  }
  *error = os::ERROR_ACCESS_DENIED;
  return IsAdministratorsOnlyDescriptor(descriptor.data(),
                                        static_cast<os::DWORD>(descriptor.size()));
}

}  // namespace

InstallLock::~InstallLock() {
  if (handle_ != nullptr) {
    os::ReleaseMutex(handle_);
    os::CloseHandle(handle_);
  }
  if (opened_ != nullptr) {
    os::CloseHandle(opened_);
  }
  const NamespaceCalls calls = NamespaceCalls::Find();
  if (namespace_ != nullptr) {
    calls.close(namespace_, 0);
  }
  if (boundary_ != nullptr) {
    calls.deleteBoundary(boundary_);
  }
}

bool InstallLock::ChooseNamespace(Outcome* outcome) {
  if (namespaceChosen_) {
    return true;
  }
  const NamespaceCalls calls = NamespaceCalls::Find();
  // The calls are there but do nothing: null with no error, or this one.
  auto notImplemented = [](os::DWORD error) {
    return error == 0 || error == static_cast<os::DWORD>(os::ERROR_CALL_NOT_IMPLEMENTED);
  };
  auto useGlobalName = [this, &calls](os::DWORD why) {
    if (boundary_ != nullptr) {
      calls.deleteBoundary(boundary_);
      boundary_ = nullptr;
    }
    namespaceMissing_ = why;
    namespaceChosen_ = true;
    return true;
  };
  if (!calls.Present()) {
    return useGlobalName(os::ERROR_PROC_NOT_FOUND);
  }
  os::SetLastError(0);
  boundary_ = calls.createBoundary(kInstallBoundaryName.c_str(), 0);
  os::BYTE sid[sizeof kAdministratorsSid];
  std::memcpy(sid, kAdministratorsSid, sizeof sid);
  if (boundary_ == nullptr || calls.addSid(&boundary_, sid) == 0) {
    const os::DWORD error = os::GetLastError();
    if (notImplemented(error)) {
      return useGlobalName(os::ERROR_CALL_NOT_IMPLEMENTED);
    }
    error_ = error;
    *outcome = Outcome::kFailed;
    return false;
  }
  std::array<os::BYTE, kAdministratorsOnlyDescriptorSize> descriptor =
      AdministratorsOnlyDescriptor(kDirectoryAllAccess);
  os::SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.data(), 0};
  // Another install may make the namespace, or let it go, between the two
  // calls: a few rounds settle it.
  os::DWORD error = 0;
  for (int round = 0; round < 3 && namespace_ == nullptr; ++round) {
    os::SetLastError(0);
    namespace_ = calls.create(&attributes, boundary_, kInstallNamespaceAlias.c_str());
    error = os::GetLastError();
    if (namespace_ == nullptr && error == static_cast<os::DWORD>(os::ERROR_ALREADY_EXISTS)) {
      os::SetLastError(0);
      namespace_ = calls.open(boundary_, kInstallNamespaceAlias.c_str());
      error = os::GetLastError();
    }
    if (namespace_ == nullptr && error != static_cast<os::DWORD>(os::ERROR_FILE_NOT_FOUND)) {
      break;
    }
  }
  if (namespace_ == nullptr) {
    if (notImplemented(error)) {
      return useGlobalName(os::ERROR_CALL_NOT_IMPLEMENTED);
    }
    error_ = error;
    *outcome = error == static_cast<os::DWORD>(os::ERROR_ACCESS_DENIED) ? Outcome::kForeign
                                                                        : Outcome::kFailed;
    return false;
  }
  namespaceChosen_ = true;
  return true;
}

InstallLock::Outcome InstallLock::Open(const Text& name) {
  fullName_ =
      (namespace_ != nullptr ? Text(kInstallNamespaceAlias) : Text(u"Global")) + u"\\" + name;
  // Opened first, for what waiting, releasing and reading its descriptor
  // need; CreateMutexW would ask for every access.
  os::HANDLE mutex = os::OpenMutexW(os::SYNCHRONIZE | os::MUTEX_MODIFY_STATE | os::READ_CONTROL, 0,
                                    fullName_.c_str());
  os::DWORD error = mutex == nullptr ? os::GetLastError() : 0;
  bool existed = mutex != nullptr;
  if (mutex == nullptr && error == static_cast<os::DWORD>(os::ERROR_FILE_NOT_FOUND)) {
    std::array<os::BYTE, kAdministratorsOnlyDescriptorSize> descriptor =
        AdministratorsOnlyDescriptor(kMutexAllAccess);
    os::SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.data(), 0};
    mutex = os::CreateMutexW(&attributes, 0, fullName_.c_str());
    error = os::GetLastError();
    existed = error == static_cast<os::DWORD>(os::ERROR_ALREADY_EXISTS);
  }
  if (mutex == nullptr) {
    error_ = error;
    switch (error) {
      case static_cast<os::DWORD>(os::ERROR_INVALID_HANDLE):
        return Outcome::kOtherKind;
      case static_cast<os::DWORD>(os::ERROR_ACCESS_DENIED):
        return Outcome::kForeign;
      case static_cast<os::DWORD>(os::ERROR_INVALID_OWNER):
        return Outcome::kNotAdministrator;
      default:
        return Outcome::kFailed;
    }
  }
  if (existed && !MadeByUs(mutex, &error_)) {
    os::CloseHandle(mutex);
    return Outcome::kForeign;
  }
  opened_ = mutex;
  return Outcome::kTaken;
}

InstallLock::Outcome InstallLock::Take(const Text& name, os::DWORD waitMilliseconds,
                                       const WaitFunction& wait) {
  if (handle_ != nullptr) {
    return Outcome::kTaken;
  }
  if (opened_ == nullptr) {
    if (!InAdministratorsGroup()) {
      return Outcome::kNotAdministrator;
    }
    Outcome outcome = Outcome::kFailed;
    if (!ChooseNamespace(&outcome)) {
      return outcome;
    }
    outcome = Open(name);
    if (opened_ == nullptr) {
      return outcome;
    }
  }
  const os::DWORD result =
      wait ? wait(opened_, waitMilliseconds) : os::WaitForSingleObject(opened_, waitMilliseconds);
  if (result != os::WAIT_OBJECT_0 && result != os::WAIT_ABANDONED) {
    return Outcome::kTimedOut;  // still open, for a longer wait
  }
  handle_ = opened_;
  opened_ = nullptr;
  return result == os::WAIT_ABANDONED ? Outcome::kTakenOver : Outcome::kTaken;
}

os::DWORD InstallWaitMilliseconds() {
  char16_t text[16] = {};
  const os::DWORD length = os::GetEnvironmentVariableW(u"VANTOR_INSTALL_WAIT_SECONDS", text, 16);
  os::DWORD seconds = 0;
  bool valid = length > 0 && length < 16;
  for (os::DWORD i = 0; valid && i < length; ++i) {
    valid = text[i] >= u'0' && text[i] <= u'9';
    if (valid) {
      // Never past a day, so ten times it still fits.
      seconds = seconds * 10 + static_cast<os::DWORD>(text[i] - u'0');
      valid = seconds <= kLongestWaitSeconds;
    }
  }
  return (valid ? seconds : InstallLock::kWaitSeconds) * 1000;
}

std::array<os::BYTE, kAdministratorsOnlyDescriptorSize> AdministratorsOnlyDescriptor(
    os::DWORD access) {
  // The header (20 bytes), the owner at 20, the DACL at 36: its header (8),
  // then an allowed ACE for Administrators (24) and one for SYSTEM (20).
  constexpr os::DWORD kOwner = 20;
  constexpr os::DWORD kDacl = kOwner + sizeof kAdministratorsSid;
  constexpr os::DWORD kAclSize = 8 + (8 + sizeof kAdministratorsSid) + (8 + sizeof kSystemSid);
  static_assert(kDacl + kAclSize == kAdministratorsOnlyDescriptorSize);
  std::array<os::BYTE, kAdministratorsOnlyDescriptorSize> bytes{};
  os::BYTE* d = bytes.data();
  d[0] = 1;  // revision
  PutLittle(d + 2, kSelfRelative | kDaclPresent, 2);
  PutLittle(d + 4, kOwner, 4);
  PutLittle(d + 16, kDacl, 4);
  std::memcpy(d + kOwner, kAdministratorsSid, sizeof kAdministratorsSid);
  os::BYTE* acl = d + kDacl;
  acl[0] = 2;  // ACL revision
  PutLittle(acl + 2, kAclSize, 2);
  PutLittle(acl + 4, 2, 2);
  os::BYTE* ace = acl + 8;
  for (const auto& [sid, size] : {std::pair{kAdministratorsSid, sizeof kAdministratorsSid},
                                  std::pair{kSystemSid, sizeof kSystemSid}}) {
    ace[0] = 0;  // ACCESS_ALLOWED_ACE_TYPE, no flags
    PutLittle(ace + 2, static_cast<os::DWORD>(8 + size), 2);
    PutLittle(ace + 4, access, 4);
    std::memcpy(ace + 8, sid, size);
    ace += 8 + size;
  }
  return bytes;
}

bool IsAdministratorsOnlyDescriptor(const os::BYTE* d, os::DWORD size) {
  if (d == nullptr || size < 20 || d[0] != 1) {
    return false;
  }
  const os::DWORD control = Little(d + 2, 2);
  const os::DWORD owner = Little(d + 4, 4);
  const os::DWORD dacl = Little(d + 16, 4);
  if ((control & kSelfRelative) == 0 || (control & kDaclPresent) == 0 || owner < 20 ||
      owner >= size || !IsAdministratorsOrSystem(d + owner, size - owner)) {
    return false;
  }
  // No DACL offset with the DACL present is a null DACL: everyone may do
  // anything.
  if (dacl < 20 || dacl > size - 8) {
    return false;
  }
  const os::BYTE* acl = d + dacl;
  const os::DWORD aclSize = Little(acl + 2, 2);
  const os::DWORD aceCount = Little(acl + 4, 2);
  if (aclSize < 8 || aclSize > size - dacl) {
    return false;
  }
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
    constexpr os::BYTE kAllowed = 0;
    constexpr os::BYTE kDenied = 1;
    // A denial takes nothing from us; any other kind of ACE is none we make.
    if (ace[0] != kDenied &&
        (ace[0] != kAllowed || !IsAdministratorsOrSystem(ace + 8, aceSize - 8))) {
      return false;
    }
    offset += aceSize;
  }
  return true;
}

}  // namespace vt
