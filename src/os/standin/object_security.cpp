#include "os/standin/object_security.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "os/errors.h"
#include "os/standin/machine.h"

namespace standin {

namespace {

constexpr os::DWORD kReadControl = 0x00020000u;
constexpr os::DWORD kWriteDac = 0x00040000u;
constexpr os::DWORD kGenericRead = 0x80000000u;
constexpr os::DWORD kGenericWrite = 0x40000000u;
constexpr os::DWORD kGenericExecute = 0x20000000u;
constexpr os::DWORD kGenericAll = 0x10000000u;
constexpr os::DWORD kDaclPresent = 0x0004;
constexpr os::DWORD kSelfRelative = 0x8000;

constexpr os::BYTE kWorldSid[] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
constexpr os::BYTE kAdministratorsSid[] = {1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 0x02, 0, 0};
constexpr os::BYTE kSystemSid[] = {1, 1, 0, 0, 0, 0, 0, 5, 0x12, 0, 0, 0};

os::DWORD Little(const os::BYTE* bytes, int size) {
  os::DWORD value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

void AppendLittle(std::vector<os::BYTE>* bytes, os::DWORD value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes->push_back(static_cast<os::BYTE>(value >> (8 * i)));
  }
}

bool SidIs(const os::BYTE* sid, os::DWORD room, const os::BYTE* expected, std::size_t size) {
  return room >= size && std::memcmp(sid, expected, size) == 0;
}

// A user's SID on the stand-in: one of a made-up machine domain,
// S-1-5-21-0-0-0-<rid>, the relative id taken from the user's name.
std::vector<os::BYTE> UserSid(const std::string& user) {
  os::DWORD rid = 1000;
  for (unsigned char c : user) {
    rid = rid * 31 + c;
  }
  std::vector<os::BYTE> sid = {1, 5, 0, 0, 0, 0, 0, 5};
  for (os::DWORD sub : {21u, 0u, 0u, 0u, 1000u + rid % 100000u}) {
    AppendLittle(&sid, sub, 4);
  }
  return sid;
}

os::DWORD Mapped(os::DWORD mask, const GenericMapping& mapping) {
  os::DWORD mapped = mask & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll);
  if (mask & kGenericRead) mapped |= mapping.read;
  if (mask & kGenericWrite) mapped |= mapping.write;
  if (mask & kGenericExecute) mapped |= mapping.execute;
  if (mask & kGenericAll) mapped |= mapping.all;
  return mapped;
}

bool MayNameAsOwner(const std::string& owner, const std::string& user) {
  if (owner == kAdministratorsParty) {
    return HasAdministratorRights(Machine::Current().Config());
  }
  return owner == user;
}

}  // namespace

os::LONG AccessFor(const os::SECURITY_ATTRIBUTES* attributes, const std::string& user,
                   const GenericMapping& mapping, ObjectAccess* access) {
  *access = ObjectAccess{};
  access->user = user;
  access->owner = user;
  const auto* d = static_cast<const os::BYTE*>(
      attributes != nullptr ? attributes->lpSecurityDescriptor : nullptr);
  if (d == nullptr) {
    access->userAccess = mapping.all;
    return os::ERROR_SUCCESS;
  }
  const os::DWORD control = Little(d + 2, 2);
  if (d[0] != 1 || (control & kSelfRelative) == 0) {
    return os::ERROR_INVALID_SECURITY_DESCR;
  }
  if (const os::DWORD ownerOffset = Little(d + 4, 4); ownerOffset != 0) {
    const os::BYTE* sid = d + ownerOffset;
    if (SidIs(sid, 16, kAdministratorsSid, sizeof kAdministratorsSid)) {
      access->owner = kAdministratorsParty;
    } else if (SidIs(sid, 12, kSystemSid, sizeof kSystemSid)) {
      access->owner = kSystemParty;
    } else {
      const std::vector<os::BYTE> own = UserSid(user);
      access->owner = SidIs(sid, static_cast<os::DWORD>(own.size()), own.data(), own.size())
                          ? user
                          : std::string("another");
    }
    if (!MayNameAsOwner(access->owner, user)) {
      return os::ERROR_INVALID_OWNER;
    }
  }
  if ((control & kDaclPresent) == 0) {
    access->userAccess = mapping.all;
    return os::ERROR_SUCCESS;
  }
  const os::DWORD daclOffset = Little(d + 16, 4);
  if (daclOffset == 0) {  // a null DACL: everyone has every access
    access->world = mapping.all;
    return os::ERROR_SUCCESS;
  }
  const os::BYTE* acl = d + daclOffset;
  const os::DWORD aclSize = Little(acl + 2, 2);
  const os::DWORD aceCount = Little(acl + 4, 2);
  const std::vector<os::BYTE> own = UserSid(user);
  os::DWORD offset = 8;
  for (os::DWORD i = 0; i < aceCount; ++i) {
    if (offset + 8 > aclSize) {
      return os::ERROR_INVALID_SECURITY_DESCR;
    }
    const os::BYTE* ace = acl + offset;
    const os::DWORD aceSize = Little(ace + 2, 2);
    if (aceSize < 8 || offset + aceSize > aclSize) {
      return os::ERROR_INVALID_SECURITY_DESCR;
    }
    const os::DWORD mask = Mapped(Little(ace + 4, 4), mapping);
    const os::BYTE* sid = ace + 8;
    const os::DWORD room = aceSize - 8;
    os::DWORD* party = nullptr;
    if (SidIs(sid, room, kWorldSid, sizeof kWorldSid)) {
      party = &access->world;
    } else if (SidIs(sid, room, kAdministratorsSid, sizeof kAdministratorsSid)) {
      party = &access->admins;
    } else if (SidIs(sid, room, kSystemSid, sizeof kSystemSid)) {
      party = &access->system;
    } else if (SidIs(sid, room, own.data(), own.size())) {
      party = &access->userAccess;
    }
    if (party != nullptr && ace[0] == 0) {  // ACCESS_ALLOWED_ACE_TYPE
      *party |= mask;
    } else if (party != nullptr && ace[0] == 1) {  // ACCESS_DENIED_ACE_TYPE
      *party &= ~mask;
    }
    offset += aceSize;
  }
  return os::ERROR_SUCCESS;
}

os::DWORD GrantedToCurrentUser(const ObjectAccess& access) {
  const MachineConfig& config = Machine::Current().Config();
  const bool admin = HasAdministratorRights(config);
  os::DWORD granted = access.world;
  if (access.user == config.userName) granted |= access.userAccess;
  if (admin) granted |= access.admins;
  if (access.owner == config.userName || (admin && access.owner == kAdministratorsParty)) {
    granted |= kReadControl | kWriteDac;
  }
  return granted;
}

std::vector<os::BYTE> DescriptorOf(const ObjectAccess& access) {
  std::vector<os::BYTE> owner;
  if (access.owner == kAdministratorsParty) {
    owner.assign(std::begin(kAdministratorsSid), std::end(kAdministratorsSid));
  } else if (access.owner == kSystemParty) {
    owner.assign(std::begin(kSystemSid), std::end(kSystemSid));
  } else {
    owner = UserSid(access.owner);
  }
  std::vector<os::BYTE> aces;
  os::DWORD count = 0;
  auto addAce = [&](os::DWORD mask, const std::vector<os::BYTE>& sid) {
    if (mask == 0) return;
    aces.push_back(0);  // allowed
    aces.push_back(0);
    AppendLittle(&aces, static_cast<os::DWORD>(8 + sid.size()), 2);
    AppendLittle(&aces, mask, 4);
    aces.insert(aces.end(), sid.begin(), sid.end());
    ++count;
  };
  addAce(access.world, {std::begin(kWorldSid), std::end(kWorldSid)});
  addAce(access.admins, {std::begin(kAdministratorsSid), std::end(kAdministratorsSid)});
  addAce(access.system, {std::begin(kSystemSid), std::end(kSystemSid)});
  addAce(access.userAccess, UserSid(access.user));

  std::vector<os::BYTE> d = {1, 0};
  AppendLittle(&d, kSelfRelative | kDaclPresent, 2);
  AppendLittle(&d, 20, 4);  // the owner, right after the header
  AppendLittle(&d, 0, 4);   // no group
  AppendLittle(&d, 0, 4);   // no SACL
  AppendLittle(&d, static_cast<os::DWORD>(20 + owner.size()), 4);
  d.insert(d.end(), owner.begin(), owner.end());
  d.push_back(2);  // ACL revision
  d.push_back(0);
  AppendLittle(&d, static_cast<os::DWORD>(8 + aces.size()), 2);
  AppendLittle(&d, count, 2);
  AppendLittle(&d, 0, 2);
  d.insert(d.end(), aces.begin(), aces.end());
  return d;
}

std::string AccessLines(const ObjectAccess& access) {
  char line[96];
  std::string text;
  std::snprintf(line, sizeof line, "world %08x\n", access.world);
  text += line;
  std::snprintf(line, sizeof line, " %08x\n", access.userAccess);
  text += "user " + access.user + line;
  text += "owner " + access.owner + "\n";
  std::snprintf(line, sizeof line, "admins %08x\nsystem %08x\n", access.admins, access.system);
  return text + line;
}

bool ReadAccessLines(const std::string& text, ObjectAccess* access) {
  *access = ObjectAccess{};
  std::istringstream lines(text);
  std::string word;
  bool world = false;
  bool user = false;
  while (lines >> word) {
    if (word == "world") {
      world = static_cast<bool>(lines >> std::hex >> access->world);
    } else if (word == "user") {
      user = static_cast<bool>(lines >> access->user >> std::hex >> access->userAccess);
    } else if (word == "owner") {
      lines >> access->owner;
    } else if (word == "admins") {
      lines >> std::hex >> access->admins;
    } else if (word == "system") {
      lines >> std::hex >> access->system;
    }
    lines.ignore(1 << 16, '\n');
  }
  if (access->owner.empty()) {
    access->owner = access->user;
  }
  return world && user;
}

}  // namespace standin
