// The security of the stand-in's named kernel objects (mutexes, private
// namespaces): who owns one and what access each party has, read from the
// self-relative descriptor it was made with and written back as one for
// GetKernelObjectSecurity.
//
// Where it knowingly differs from Windows: only the parties a machine of the
// stand-in has are told apart: every user (S-1-1-0), the Administrators group
// (S-1-5-32-544, whose member the machine's user is while it holds an
// administrator's full rights), SYSTEM (S-1-5-18, which no process of the
// stand-in runs as) and the user who made the object; an ACE for any other
// SID grants nobody anything. Generic rights are mapped by the object's own
// table when the object is made, as Windows does.
#pragma once

#include <string>
#include <vector>

#include "os/mutex.h"
#include "os/types.h"

namespace standin {

inline constexpr char kAdministratorsParty[] = "Administrators";
inline constexpr char kSystemParty[] = "SYSTEM";

// The four generic rights as one kind of object understands them.
struct GenericMapping {
  os::DWORD read;
  os::DWORD write;
  os::DWORD execute;
  os::DWORD all;
};

struct ObjectAccess {
  std::string owner;  // a user's name, kAdministratorsParty or kSystemParty
  std::string user;   // the user who made the object
  os::DWORD world = 0;
  os::DWORD admins = 0;
  os::DWORD system = 0;
  os::DWORD userAccess = 0;
};

// What a new object made by `user` with `attributes` records; when the
// attributes name no descriptor or one without a DACL, only `user` has
// access (all of `mapping.all`), as with the creator's default. Otherwise
// ERROR_INVALID_SECURITY_DESCR for a descriptor that is not self-relative or
// not well formed, ERROR_INVALID_OWNER for an owner the user may not name.
os::LONG AccessFor(const os::SECURITY_ATTRIBUTES* attributes, const std::string& user,
                   const GenericMapping& mapping, ObjectAccess* access);

// The access the machine's current user has to an object: its ACEs', plus
// READ_CONTROL and WRITE_DAC for its owner.
os::DWORD GrantedToCurrentUser(const ObjectAccess& access);

// The object's owner and DACL as a self-relative descriptor.
std::vector<os::BYTE> DescriptorOf(const ObjectAccess& access);

// The access as lines of an object's record file:
//   "world <hex>", "user <name> <hex>", "owner <name>", "admins <hex>",
//   "system <hex>"
// and back; a record without the last three lines (one written before they
// were kept) has its user as owner and grants the two groups nothing.
std::string AccessLines(const ObjectAccess& access);
bool ReadAccessLines(const std::string& text, ObjectAccess* access);

}  // namespace standin
