#include "wizard/browser_host.h"

#include "base/module.h"
#include "os/browser.h"

namespace vt {

bool RegisterBrowserHost() { return os::RegisterBrowserHostClass(OwnModule()) != 0; }

}  // namespace vt
