// The stand-in registry's own entry points beside the seam: creating a
// machine's database, and what vtreg needs that the program never calls.
#pragma once

#include <string>

#include "os/standin/machine.h"
#include "os/types.h"

namespace standin {

// Creates the machine's registry database (RegistryFile()) holding its
// seeds, unless the file already holds one. False, with the reason in
// *error, when the file cannot be opened or is not a registry database.
bool CreateRegistryDatabase(const Machine& machine, std::string* error);

// The name of the index-th subkey of an open key, in the order Windows
// enumerates subkeys (by upper-cased name). ERROR_NO_MORE_ITEMS past the
// last one; the handle errors of the seam's calls otherwise.
os::LSTATUS EnumSubKey(os::HKEY key, os::DWORD index, std::u16string* name);

}  // namespace standin
