// The shell's start of a program on the stand-in: ShellExecuteExW for a
// program file, with the "runas" verb that starts it elevated.
#pragma once

#include "os/security.h"

namespace standin {

// "open" (or no verb) starts the program as CreateProcessW does. "runas"
// starts it elevated: where User Account Control filters the
// administrator's token (machine.ini "[uac] filtered = yes", Windows 6.0 or
// later) the consent prompt comes first; it is written to standard error
// with machine.ini's answer ("consent"), and "no" fails the call with
// ERROR_CANCELLED. A limited user would be asked for an administrator's
// password, and Windows 2000 and XP ask for another account's: the
// stand-in's one user has none to give, so both end as cancelled. Documents,
// folders and the other fields of the block are not modelled.
os::BOOL OS_WINAPI ShellExecuteExW(os::SHELLEXECUTEINFOW* info);

}  // namespace standin
