// Linux errors as the Windows status codes a Windows call gives for the
// same failure: one table for every call of the stand-in.
#pragma once

#include "os/types.h"

namespace standin {

// The Windows error for an errno value. What Windows has no closer word
// for (EACCES, EPERM, EROFS and the rest) is ERROR_ACCESS_DENIED.
os::DWORD ErrorFromErrno(int error);

}  // namespace standin
