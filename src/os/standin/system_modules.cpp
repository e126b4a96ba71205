// The stand-in's own advapi32, kernel32 and shell32. advapi32: the
// security-identifier calls, answering for the machine's one user from
// machine.ini ("administrator = true" puts the user in the Administrators
// group), the process's own token with its elevation type, and the security
// of its named objects. kernel32: the calls a program finds at run time,
// the private namespaces of Windows 6.0 and later (namespaces.cpp). shell32:
// the shell's start of a program, with the elevated "runas"
// (shell_execute.cpp).
#include "os/standin/system_modules.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "os/ansi.h"
#include "os/files.h"
#include "os/security.h"
#include "os/standin/handles.h"
#include "os/standin/kernel_objects.h"
#include "os/standin/machine.h"
#include "os/standin/namespaces.h"
#include "os/standin/shell_execute.h"

namespace standin {

namespace {

using os::BOOL;
using os::BYTE;
using os::DWORD;
using os::HANDLE;
using os::PSID;
using os::SID_IDENTIFIER_AUTHORITY;

constexpr BYTE kSidRevision = 1;
constexpr BYTE kMaxSubAuthorities = 15;
constexpr std::size_t kSidHeaderSize = 8;  // revision, count, six authority bytes

// A security identifier as Windows lays it out: revision, number of
// sub-authorities, the six authority bytes, then the sub-authorities.
struct SidView {
  BYTE count = 0;
  SID_IDENTIFIER_AUTHORITY authority{};
  DWORD sub[kMaxSubAuthorities]{};
};

bool ReadSid(PSID sid, SidView* view) {
  const auto* bytes = static_cast<const BYTE*>(sid);
  if (bytes == nullptr || bytes[0] != kSidRevision || bytes[1] > kMaxSubAuthorities) {
    return false;
  }
  view->count = bytes[1];
  std::memcpy(view->authority.Value, bytes + 2, sizeof view->authority.Value);
  std::memcpy(view->sub, bytes + kSidHeaderSize, view->count * sizeof(DWORD));
  return true;
}

bool SidIs(const SidView& sid, BYTE authority, std::initializer_list<DWORD> subs) {
  const BYTE expected[6] = {0, 0, 0, 0, 0, authority};
  if (std::memcmp(sid.authority.Value, expected, sizeof expected) != 0 ||
      sid.count != subs.size()) {
    return false;
  }
  std::size_t i = 0;
  for (DWORD sub : subs) {
    if (sid.sub[i++] != sub) return false;
  }
  return true;
}

BOOL OS_WINAPI AllocateAndInitializeSid(SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD sub0,
                                        DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5,
                                        DWORD sub6, DWORD sub7, PSID* sid) {
  if (authority == nullptr || sid == nullptr) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The call takes at most eight sub-authorities.
  if (count > 8) {
    os::SetLastError(os::ERROR_INVALID_SID);
    return 0;
  }
  const DWORD subs[8] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
  auto* bytes = static_cast<BYTE*>(std::malloc(kSidHeaderSize + count * sizeof(DWORD)));
  if (bytes == nullptr) {
    os::SetLastError(os::ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  bytes[0] = kSidRevision;
  bytes[1] = count;
  std::memcpy(bytes + 2, authority->Value, sizeof authority->Value);
  std::memcpy(bytes + kSidHeaderSize, subs, count * sizeof(DWORD));
  *sid = bytes;
  return 1;
}

BOOL OS_WINAPI CheckTokenMembership(HANDLE token, PSID sid, BOOL* isMember) {
  if (token != nullptr) {
    os::SetLastError(os::ERROR_INVALID_HANDLE);
    return 0;
  }
  if (isMember == nullptr) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return 0;
  }
  SidView view;
  if (!ReadSid(sid, &view)) {
    os::SetLastError(os::ERROR_INVALID_SID);
    return 0;
  }
  // The groups of an interactive user's token on a workstation.
  constexpr BYTE kWorld = 1;
  constexpr BYTE kNt = 5;
  bool member = SidIs(view, kWorld, {0}) ||  // Everyone
                SidIs(view, kNt, {4}) ||     // Interactive
                SidIs(view, kNt, {11}) ||    // Authenticated Users
                SidIs(view, kNt,
                      {os::SECURITY_BUILTIN_DOMAIN_RID,  //
                       os::DOMAIN_ALIAS_RID_USERS});     // Users
  if (SidIs(view, kNt, {os::SECURITY_BUILTIN_DOMAIN_RID, os::DOMAIN_ALIAS_RID_ADMINS})) {
    // A filtered token holds the group for denying only.
    member = HasAdministratorRights(Machine::Current().Config());
  }
  *isMember = member ? 1 : 0;
  return 1;
}

void* OS_WINAPI FreeSid(PSID sid) {
  std::free(sid);
  return nullptr;
}

// The token of this process: its elevation follows the machine's UAC
// setting and how the process was started (ProcessIsElevated).
struct TokenObject : HandleObject {};

BOOL OS_WINAPI OpenProcessToken(HANDLE process, DWORD, HANDLE* token) {
  if (process != os::CurrentProcessHandle()) {
    // Other processes' tokens are not modelled.
    os::SetLastError(os::ERROR_INVALID_HANDLE);
    return 0;
  }
  if (token == nullptr) {
    os::SetLastError(os::ERROR_NOACCESS);
    return 0;
  }
  *token = RegisterHandle(std::make_shared<TokenObject>());
  return 1;
}

// The token's user (TokenUser): SYSTEM (S-1-5-18) when machine.ini names
// the user "SYSTEM", as a service or a deployment tool runs the program;
// else a local account's (S-1-5-21-...-1000). The record and its SID in
// one buffer, as Windows returns them.
BOOL TokenUser(const MachineConfig& config, void* information, DWORD length, DWORD* returnLength) {
  struct Record {
    void* sid;
    DWORD attributes;
  };
  static constexpr BYTE kSystem[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  static constexpr BYTE kUser[] = {1,    5,    0,    0,    0,    0,    0,    5,    21,   0,
                                   0,    0,    0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x08,
                                   0x99, 0xAA, 0xBB, 0x0C, 0xE8, 3,    0,    0};
  const bool system = config.userName == "SYSTEM";
  const BYTE* sid = system ? kSystem : kUser;
  const DWORD sidSize = system ? sizeof kSystem : sizeof kUser;
  *returnLength = static_cast<DWORD>(sizeof(Record)) + sidSize;
  if (length < *returnLength || information == nullptr) {
    os::SetLastError(os::ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  auto* bytes = static_cast<BYTE*>(information);
  std::memcpy(bytes + sizeof(Record), sid, sidSize);
  const Record record{bytes + sizeof(Record), 0};
  std::memcpy(bytes, &record, sizeof record);
  return 1;
}

// Only the user and the elevation type are modelled; the elevation type is
// unknown before Vista.
BOOL OS_WINAPI GetTokenInformation(HANDLE token, int informationClass, void* information,
                                   DWORD length, DWORD* returnLength) {
  if (LookupHandleAs<TokenObject>(token) == nullptr) {
    os::SetLastError(os::ERROR_INVALID_HANDLE);
    return 0;
  }
  const MachineConfig& config = Machine::Current().Config();
  if (informationClass == os::TokenUser && returnLength != nullptr) {
    return TokenUser(config, information, length, returnLength);
  }
  if (informationClass != os::TokenElevationType || config.windowsMajor < 6 ||
      returnLength == nullptr) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return 0;
  }
  *returnLength = sizeof(DWORD);
  if (length < sizeof(DWORD) || information == nullptr) {
    os::SetLastError(os::ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  DWORD type = os::TokenElevationTypeDefault;
  if (config.administrator && UacFilters(config)) {
    type = ProcessIsElevated() ? os::TokenElevationTypeFull : os::TokenElevationTypeLimited;
  }
  std::memcpy(information, &type, sizeof type);
  return 1;
}

// The security of a named kernel object of the stand-in (a mutex): its owner
// and DACL, whatever parts are asked for.
BOOL OS_WINAPI GetKernelObjectSecurity(HANDLE object, DWORD, void* descriptor, DWORD length,
                                       DWORD* lengthNeeded) {
  if (lengthNeeded == nullptr) {
    os::SetLastError(os::ERROR_NOACCESS);
    return 0;
  }
  return ObjectSecurity(object, descriptor, length, lengthNeeded);
}

struct Export {
  const char* name;
  os::FARPROC address;
};

const Export kAdvapi32Exports[] = {
    {"AllocateAndInitializeSid", reinterpret_cast<os::FARPROC>(&AllocateAndInitializeSid)},
    {"CheckTokenMembership", reinterpret_cast<os::FARPROC>(&CheckTokenMembership)},
    {"FreeSid", reinterpret_cast<os::FARPROC>(&FreeSid)},
    {"GetKernelObjectSecurity", reinterpret_cast<os::FARPROC>(&GetKernelObjectSecurity)},
    {"GetTokenInformation", reinterpret_cast<os::FARPROC>(&GetTokenInformation)},
    {"OpenProcessToken", reinterpret_cast<os::FARPROC>(&OpenProcessToken)},
};

const Export kShell32Exports[] = {
    {"ShellExecuteExW", reinterpret_cast<os::FARPROC>(&ShellExecuteExW)},
};

// A system module is the address of its entry here.
struct SystemLibrary {
  const char* name;
  const Export* begin;
  const Export* end;
};

// kernel32's calls of its own are the seam's; the module answers only for
// those found by name at run time (namespaces.cpp), which need no table.
const SystemLibrary kLibraries[] = {
    {"advapi32", std::begin(kAdvapi32Exports), std::end(kAdvapi32Exports)},
    {"kernel32", nullptr, nullptr},
    {"shell32", std::begin(kShell32Exports), std::end(kShell32Exports)},
};

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

os::HMODULE ModuleOf(const SystemLibrary& library) {
  return reinterpret_cast<os::HMODULE>(const_cast<SystemLibrary*>(&library));
}

const SystemLibrary* LibraryOf(os::HMODULE module) {
  for (const SystemLibrary& library : kLibraries) {
    if (module == ModuleOf(library)) return &library;
  }
  return nullptr;
}

}  // namespace

os::HMODULE SystemModule(std::string_view fileName) {
  for (const SystemLibrary& library : kLibraries) {
    std::string_view name = library.name;
    if (SameNameIgnoringCase(fileName, name) ||
        (fileName.size() == name.size() + 4 &&
         SameNameIgnoringCase(fileName.substr(0, name.size()), name) &&
         SameNameIgnoringCase(fileName.substr(name.size()), ".dll"))) {
      return ModuleOf(library);
    }
  }
  return nullptr;
}

bool IsSystemModule(os::HMODULE module) { return LibraryOf(module) != nullptr; }

os::FARPROC SystemModuleProc(os::HMODULE module, const char* procName) {
  bool byName = (reinterpret_cast<std::uintptr_t>(procName) >> 16) != 0;
  const SystemLibrary* library = LibraryOf(module);
  if (library == &kLibraries[1] && byName) {
    if (os::FARPROC proc = NamespaceProc(procName); proc != nullptr) return proc;
  } else if (library != nullptr && byName) {
    // Export names are compared exactly, as GetProcAddress does.
    for (const Export* entry = library->begin; entry != library->end; ++entry) {
      if (std::strcmp(entry->name, procName) == 0) return entry->address;
    }
  }
  os::SetLastError(os::ERROR_PROC_NOT_FOUND);
  return nullptr;
}

}  // namespace standin
