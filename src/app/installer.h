// The installer: the one central object of a run. It holds the choices of
// the command line, the build's brand scripts and the outcome of the install,
// and in a wizard run it is also the wizard window.
#pragma once

#include "app/options.h"
#include "os/types.h"
#include "platform/text.h"

namespace vt {

class Installer {
 public:
  explicit Installer(const Text& commandLine);
  virtual ~Installer();
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;

  // The install sequence: S_OK, or E_FAIL with the failure's text in
  // errorText.
  virtual os::HRESULT Install();

  InstallOptions options;
  // Text of the install's failure, shown by the wizard's error page.
  Text errorText;
  // The build's brand scripts, read once here.
  Text brandScripts;
  // The window that owns the installer's message boxes: the browser host in
  // a wizard run, none in quiet runs.
  os::HWND hostWindow = nullptr;
};

}  // namespace vt
