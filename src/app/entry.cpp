#include "app/entry.h"

#include "app/run.h"
#include "base/module.h"

namespace vt {

int wWinMain(os::HINSTANCE instance, os::HINSTANCE, os::LPWSTR commandLine, int showCommand) {
  SetOwnModule(instance);
  return Run(commandLine != nullptr ? Text(commandLine) : Text(), showCommand);
}

}  // namespace vt
