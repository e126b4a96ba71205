// Who starts a browser, with which command, for which addresses: an elevated
// run never does, and never reads a command the user could have planted.
// The same test runs on the stand-in and, cross-built, under Wine. Windows'
// HKEY_CLASSES_ROOT merges the user's classes (the Software\Classes key of
// HKEY_CURRENT_USER) over the machine's; neither the stand-in nor Wine does, so the
// plant below shows only that the elevated read never looks there.
#include "base/browser_launcher.h"

#include <gtest/gtest.h>

#include <string>

#include "base/install_log.h"
#include "base/page_requests.h"
#include "os/files.h"
#include "os/registry.h"
#include "platform/registry.h"
#include "support/scratch.h"
#include "support/text.h"

namespace vt {
namespace {

constexpr char16_t kServer[] = u"CLSID\\{0002DF01-0000-0000-C000-000000000046}\\LocalServer32";
const Text kClassesServer = Text(u"Software\\Classes\\") + kServer;

// A browser that starts and ends at once: the process tests' child.
Text HarmlessBrowser() {
  Text path = u"Z:";
  for (char c : std::string(VT_TEST_EXIT_WITH)) {
    path.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
  }
  return path + u" 0";
}

std::string LogText() {
  const Text path = InstallLog().Path();
  os::HANDLE file =
      os::CreateFileW(path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ | os::FILE_SHARE_WRITE,
                      nullptr, os::OPEN_EXISTING, os::FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string text;
  if (file == os::INVALID_HANDLE_VALUE) {
    return text;
  }
  char buffer[4096];
  os::DWORD read = 0;
  while (os::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    text.append(buffer, read);
  }
  os::CloseHandle(file);
  return text;
}

// The machine's browser command for one test, put back afterwards.
class MachineBrowser {
 public:
  explicit MachineBrowser(const Text& command)
      : before_(ReadStringValue(os::HKEY_LOCAL_MACHINE, kClassesServer, u"")) {
    EXPECT_TRUE(WriteStringValue(os::HKEY_LOCAL_MACHINE, kClassesServer, u"", command,
                                 Terminator::kStored));
  }
  ~MachineBrowser() {
    WriteStringValue(os::HKEY_LOCAL_MACHINE, kClassesServer, u"", before_, Terminator::kStored);
    os::SHDeleteKeyW(os::HKEY_CURRENT_USER,
                     u"Software\\Classes\\CLSID\\"
                     u"{0002DF01-0000-0000-C000-000000000046}");
    SetElevatedProcess(false);
  }
  MachineBrowser(const MachineBrowser&) = delete;
  MachineBrowser& operator=(const MachineBrowser&) = delete;

 private:
  Text before_;
};

TEST(BrowserLauncher, AnElevatedRunStartsNoBrowserAndReadsNoPlantedCommand) {
  test::Scratch scratch;
  MachineBrowser machine(HarmlessBrowser());
  const Text planted = u"C:\\Users\\Public\\planted.exe";
  ASSERT_TRUE(
      WriteStringValue(os::HKEY_CURRENT_USER, kClassesServer, u"", planted, Terminator::kStored));

  SetElevatedProcess(true);
  EXPECT_EQ(test::Narrow(BrowserCommand()), test::Narrow(HarmlessBrowser()));
  // No first process to take the page: it is dropped, and the log says so,
  // though the machine's browser command is there and would start.
  DisconnectPageRequests();
  const Text url = u"http://toolbar.vantor.example/tbredir?r=di&l=en&v=elevated-test";
  EXPECT_FALSE(OpenUrlInBrowser(url));
  const std::string log = LogText();
  EXPECT_NE(log.find("page not opened: an elevated run starts no browser"), std::string::npos)
      << log;
  EXPECT_NE(log.find(test::Narrow(url)), std::string::npos) << log;

  // The same page from an un-elevated run starts the browser.
  SetElevatedProcess(false);
  os::SHDeleteKeyW(os::HKEY_CURRENT_USER,
                   u"Software\\Classes\\CLSID\\{0002DF01-0000-0000-C000-000000000046}");
  EXPECT_EQ(test::Narrow(BrowserCommand()), test::Narrow(HarmlessBrowser()));
  EXPECT_TRUE(OpenUrlInBrowser(url));
}

TEST(BrowserLauncher, OnlyWebAddressesWithoutQuotesReachTheCommandLine) {
  test::Scratch scratch;
  MachineBrowser machine(HarmlessBrowser());
  struct Case {
    const char16_t* url;
    bool opened;
  };
  const Case cases[] = {
      {u"http://toolbar.vantor.example/faq.html#dog", true},
      {u"HTTPS://toolbar.vantor.example/", true},
      {u"http://toolbar.vantor.example/\" --new-window \"file:///C:/x", false},
      {u"http://toolbar.vantor.example/\"", false},
      {u"file:///C:/Windows/system32/calc.exe", false},
      {u"javascript:alert(1)", false},
      {u"http://toolbar.vantor.example/\r\nx", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenUrlInBrowser(c.url), c.opened) << test::Show(c.url);
  }
}

}  // namespace
}  // namespace vt
