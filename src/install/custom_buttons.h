// Custom search buttons: each "CUSTOMBUTTON" resource of the program is
// written, byte for byte, as a file named like the resource into the folder
// that all users share. The toolbar picks them up from there.
#pragma once

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// Writes every "CUSTOMBUTTON" resource of the program. True when all of them
// were written, or when the program has none (then no folder is made). The
// first button that fails ends the walk; files already written stay.
bool InstallCustomButtons();
// The same walk over the resources of one type of a module.
bool InstallCustomButtonsOfType(os::HMODULE module, os::LPCWSTR type);

// Writes one button resource to CustomButtonPath(name), replacing an earlier
// file. False for a resource named by a number, a missing or empty resource,
// and a file that cannot be written (a read-only one included: its flag is
// not cleared).
bool InstallCustomButton(os::HMODULE module, os::LPCWSTR type, os::LPCWSTR name);

// The shared application-data folder + "Vantor\Custom Buttons\" + name. Creates
// the folder and any missing parent, and gives "Vantor" and "Custom Buttons"
// the descriptor of install/protected_folder.h; empty when that fails.
Text CustomButtonPath(const Text& name);

}  // namespace vt
