#include "base/browser_launcher.h"

#include "base/page_requests.h"
#include "os/files.h"
#include "os/process.h"
#include "platform/registry.h"

namespace vt {

Text BrowserCommand() {
  return ReadStringValue(os::HKEY_CLASSES_ROOT,
                         u"CLSID\\{0002DF01-0000-0000-C000-000000000046}\\LocalServer32", u"");
}

bool OpenUrlInBrowser(const Text& url) {
  // The elevated copy of a wizard leaves its pages to the user's own,
  // un-elevated first process.
  if (RequestPage(url)) {
    return true;
  }
  Text commandLine = BrowserCommand() + u" \"" + url + u"\"";
  os::STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  os::PROCESS_INFORMATION process{};
  if (!os::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                          &startup, &process)) {
    return false;
  }
  os::CloseHandle(process.hProcess);
  os::CloseHandle(process.hThread);
  return true;
}

}  // namespace vt
