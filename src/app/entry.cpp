#include "app/entry.h"

#include "app/run.h"
#include "base/exit_codes.h"
#include "base/module.h"
#include "os/com.h"
#include "wizard/browser_host.h"

namespace vt {

int wWinMain(os::HINSTANCE instance, os::HINSTANCE, os::LPWSTR commandLine, int showCommand) {
  if (os::FAILED(os::CoInitialize(nullptr))) {
    return kExitInstallFailure;
  }
  SetOwnModule(instance);
  int result = kExitInstallFailure;
  if (RegisterBrowserHost()) {
    result = Run(commandLine != nullptr ? Text(commandLine) : Text(), showCommand);
  }
  os::CoUninitialize();
  return result;
}

}  // namespace vt
