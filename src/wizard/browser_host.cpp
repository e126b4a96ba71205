#include "wizard/browser_host.h"

namespace vt {

// The wizard's host classes come with the wizard window; until then there is
// nothing to register.
bool RegisterBrowserHost() { return true; }

}  // namespace vt
