// Asks the running browser windows to close.
#pragma once

#include "platform/text.h"

namespace vt {

// Posts WM_CLOSE once to every top-level window of that class and returns at
// once: nothing waits for the browser, nothing is retried.
void CloseBrowserWindows();

}  // namespace vt
