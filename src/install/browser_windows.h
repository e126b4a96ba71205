// Asks the running browser windows to close.
#pragma once

#include "platform/text.h"

namespace vt {

// The class of the browser's frame windows for its version.
Text BrowserFrameClass();
// Posts WM_CLOSE once to every top-level window of that class and returns at
// once: nothing waits for the browser, nothing is retried.
void CloseBrowserWindows();

}  // namespace vt
