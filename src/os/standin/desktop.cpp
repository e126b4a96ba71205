// Loading the desktop module on first use, and the seam functions that
// forward to it (desktop.h).
#include "os/standin/desktop.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "os/files.h"

// Defined by the desktop's code when a program links it in; such a program
// loads no module.
extern "C" const os::desktop::DesktopCalls* vt_desktop_linked() __attribute__((weak));

namespace os::desktop {

namespace {

std::atomic<const DesktopCalls*> loaded{nullptr};

// RegisterBrowserHostClass's instance while the desktop is not loaded.
std::mutex pendingMutex;
bool hostClassPending = false;
HINSTANCE pendingInstance = nullptr;

#define VT_CORE_ENTRY(name, ...) &os::name,
const CoreCalls kCore = {VT_DESKTOP_CORE_CALLS(VT_CORE_ENTRY)};
#undef VT_CORE_ENTRY

const DesktopCalls* Load() {
  if (vt_desktop_linked != nullptr) {
    return vt_desktop_linked();
  }
  void* module = dlopen(VT_DESKTOP_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    // Without the desktop every window, box and control fails with
    // ERROR_MOD_NOT_FOUND; say once why.
    std::fprintf(stderr, "stand-in: no desktop: %s\n", dlerror());
    return nullptr;
  }
  auto* open = reinterpret_cast<decltype(&vt_desktop_open)>(dlsym(module, "vt_desktop_open"));
  return open != nullptr ? open(&kCore) : nullptr;
}

}  // namespace

const DesktopCalls* Desktop() {
  static const DesktopCalls* const calls = [] {
    const DesktopCalls* found = Load();
    std::lock_guard<std::mutex> lock(pendingMutex);
    if (found != nullptr && hostClassPending) {
      found->RegisterBrowserHostClass(pendingInstance);
    }
    loaded.store(found);
    return found;
  }();
  if (calls == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
  }
  return calls;
}

const DesktopCalls* DesktopIfLoaded() { return loaded.load(); }

}  // namespace os::desktop

namespace os {

// The argument lists come parenthesised from the table.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define VT_FORWARD(name, result, parameters, arguments, failed) \
  result name parameters {                                      \
    const desktop::DesktopCalls* calls = desktop::Desktop();    \
    return calls != nullptr ? calls->name arguments : failed;   \
  }
VT_DESKTOP_SEAM_CALLS(VT_FORWARD)
// NOLINTEND(bugprone-macro-parentheses)
#undef VT_FORWARD

BOOL RegisterBrowserHostClass(HINSTANCE instance) {
  {
    std::lock_guard<std::mutex> lock(desktop::pendingMutex);
    if (desktop::DesktopIfLoaded() == nullptr) {
      desktop::hostClassPending = true;
      desktop::pendingInstance = instance;
      return 1;
    }
  }
  return desktop::DesktopIfLoaded()->RegisterBrowserHostClass(instance);
}

}  // namespace os
