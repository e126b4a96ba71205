#include "base/browser_launcher.h"

#include "base/install_log.h"
#include "base/page_requests.h"
#include "os/files.h"
#include "os/process.h"
#include "platform/registry.h"

namespace vt {

namespace {

constexpr char16_t kBrowserServerKey[] =
    u"CLSID\\{0002DF01-0000-0000-C000-000000000046}\\LocalServer32";

// Written once at start, before any page.
bool elevatedProcess = false;

}  // namespace

void SetElevatedProcess(bool elevated) { elevatedProcess = elevated; }

bool IsElevatedProcess() { return elevatedProcess; }

Text BrowserCommand() {
  if (elevatedProcess) {
    return ReadStringValue(os::HKEY_LOCAL_MACHINE, Text(u"Software\\Classes\\") + kBrowserServerKey,
                           u"");
  }
  return ReadStringValue(os::HKEY_CLASSES_ROOT, kBrowserServerKey, u"");
}

bool OpenUrlInBrowser(const Text& url) {
  if (!IsOpenableRequest(url)) {
    return false;
  }
  // The elevated copy of a wizard leaves its pages to the user's own,
  // un-elevated first process.
  if (RequestPage(url)) {
    return true;
  }
  if (elevatedProcess) {
    Text line =
        u"page not opened: an elevated run starts no browser and the first process "
        u"could not take it, ";
    line += url;
    InstallLog().Write(line);
    return false;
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
