// The window classes that host the browser control in the wizard.
#pragma once

namespace vt {

// Registers the browser host's window classes; false when that fails.
bool RegisterBrowserHost();

}  // namespace vt
