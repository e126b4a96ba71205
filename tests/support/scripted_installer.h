// An Installer whose Install gives a chosen result and counts its calls, for
// the tests that drive the page commands.
#pragma once

#include "app/installer.h"

namespace vt::test {

class ScriptedInstaller : public Installer {
 public:
  explicit ScriptedInstaller(os::HRESULT result = os::S_OK)
      : Installer(u""), installResult(result) {}
  os::HRESULT Install() override {
    ++installs;
    return installResult;
  }
  int installs = 0;
  os::HRESULT installResult;
};

}  // namespace vt::test
