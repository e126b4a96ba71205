// Folders that only administrators may change, in places every user can
// write to (the shared application-data folder): the folder gets a
// protected DACL of its own, inheriting nothing from above, and
// Administrators as its owner. An existing folder is repaired the same way,
// whoever made it first.
#pragma once

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// The folder's descriptor, self-relative: owner Administrators; DACL
// protected, Administrators and SYSTEM full control, Users read and
// execute, each inherited by the files and folders below.
const os::BYTE* AdministratorsOnlyDescriptor(os::DWORD* size);

// Sets that descriptor on the folder; false with the last error set when
// the system refuses.
bool ProtectFolder(const Text& folder);

}  // namespace vt
