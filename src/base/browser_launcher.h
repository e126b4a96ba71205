// Opens a web page in the system's browser, whatever the user's default is.
//
// An elevated process never starts a browser: the browser would go on the
// web with the administrator's full token. Its pages go to the first,
// un-elevated process (base/page_requests.h); when that cannot take them,
// they are dropped and the install log says so.
#pragma once

#include "platform/text.h"

namespace vt {

// Set once at start: whether this process runs elevated (an elevated copy,
// or a process that was given the full half of a split token).
void SetElevatedProcess(bool elevated);
bool IsElevatedProcess();

// The command that starts the browser, as its application object registers
// it. An elevated process reads the machine's class registrations alone
// (HKEY_LOCAL_MACHINE\Software\Classes): HKEY_CLASSES_ROOT merges in the
// user's own (HKEY_CURRENT_USER\Software\Classes), which any program the
// user runs may write.
Text BrowserCommand();
// True when the browser process was started, or the page handed to the
// first process; never waits for it. Only web addresses are opened
// (IsOpenableRequest), so nothing in one can end the address on the
// browser's command line.
bool OpenUrlInBrowser(const Text& url);

}  // namespace vt
