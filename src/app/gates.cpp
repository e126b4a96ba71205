#include "app/gates.h"

#include "os/system.h"
#include "platform/registry.h"

namespace vt {

namespace {

// The n-th run of characters other than '.', empty when there is none.
Text DotField(const Text& text, int n) {
  std::size_t i = 0;
  for (int field = 0;; ++field) {
    while (i < text.size() && text[i] == u'.') {
      ++i;
    }
    std::size_t end = text.find(u'.', i);
    if (end == Text::npos) {
      end = text.size();
    }
    if (field == n) {
      return text.substr(i, end - i);
    }
    if (end >= text.size()) {
      return Text();
    }
    i = end;
  }
}

}  // namespace

bool IsSupportedWindows() {
  os::OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!os::GetVersionExW(&info)) {
    return false;
  }
  if (info.dwMajorVersion != 5) {
    return info.dwMajorVersion > 5;
  }
  return info.dwMinorVersion > 0 || info.wServicePackMajor >= 3;
}

Text BrowserVersionText() {
  return ReadUserStringValue(u"Software\\Microsoft\\Internet Explorer", u"Version", u"6.0");
}

int VersionNumberOf(const Text& versionText) {
  std::uint32_t major = static_cast<std::uint32_t>(WideToInt(DotField(versionText, 0)));
  std::uint32_t minor = static_cast<std::uint32_t>(WideToInt(DotField(versionText, 1)));
  return static_cast<int>(major * 10000u + minor);
}

int BrowserVersionNumber() { return VersionNumberOf(BrowserVersionText()); }

bool IsSupportedBrowser() { return BrowserVersionNumber() >= kMinimumBrowser; }

}  // namespace vt
