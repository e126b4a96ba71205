// The desktop's table of calls (desktop.h).
#include "os/standin/desktop.h"

namespace os::desktop {

const DesktopCalls& Calls() {
#define VT_DESKTOP_ENTRY(name, ...) &os::desktop::name,
  static const DesktopCalls calls = {VT_DESKTOP_SEAM_CALLS(VT_DESKTOP_ENTRY)
                                         VT_DESKTOP_OWN_CALLS(VT_DESKTOP_ENTRY)};
#undef VT_DESKTOP_ENTRY
  return calls;
}

}  // namespace os::desktop

extern "C" const os::desktop::DesktopCalls* vt_desktop_linked() { return &os::desktop::Calls(); }
