// Opens a web page in the system's browser, whatever the user's default is.
#pragma once

#include "platform/text.h"

namespace vt {

// The command that starts the browser, as its application object registers it.
Text BrowserCommand();
// True when the browser process was started; never waits for it.
bool OpenUrlInBrowser(const Text& url);

}  // namespace vt
