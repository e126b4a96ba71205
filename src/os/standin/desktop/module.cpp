// The desktop as a module of its own (libvantordesktop.so): its one export,
// and the rest of the stand-in reached through the calls the loader hands it.
#include "os/standin/desktop.h"

#include "os/files.h"

namespace {

const os::desktop::CoreCalls* core = nullptr;

}  // namespace

extern "C" const os::desktop::DesktopCalls* vt_desktop_open(
    const os::desktop::CoreCalls* coreCalls) {
  core = coreCalls;
  return &os::desktop::Calls();
}

namespace os {

#define VT_TO_CORE(name, result, parameters, arguments) \
  result name parameters { return core->name arguments; }
VT_DESKTOP_CORE_CALLS(VT_TO_CORE)
#undef VT_TO_CORE

}  // namespace os
