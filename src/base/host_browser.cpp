#include "base/host_browser.h"

#include <algorithm>

#include "platform/registry.h"

namespace vt {

BrowserVersion BrowserVersion::Parse(const Text& text) {
  int fields[4] = {};
  std::size_t i = 0;
  for (int& field : fields) {
    i = text.find_first_not_of(u'.', i);
    if (i == Text::npos) {
      break;
    }
    const std::size_t end = std::min(text.find(u'.', i), text.size());
    field = WideToInt(text.substr(i, end - i));
    i = end;
  }
  return BrowserVersion{fields[0], fields[1], fields[2], fields[3]};
}

int BrowserVersion::Number() const {
  return static_cast<int>(static_cast<unsigned>(major) * 10000u + static_cast<unsigned>(minor));
}

bool BrowserVersion::AtLeast(const BrowserVersion& other) const {
  if (major != other.major) {
    return major > other.major;
  }
  if (minor != other.minor) {
    return minor > other.minor;
  }
  if (build != other.build) {
    return build > other.build;
  }
  return revision >= other.revision;
}

Text BrowserVersionText() { return ReadUserStringValue(kBrowserKey, u"Version", u"6.0"); }

BrowserVersion InstalledBrowserVersion() { return BrowserVersion::Parse(BrowserVersionText()); }

int BrowserVersionNumber() { return InstalledBrowserVersion().Number(); }

Text BrowserFrameClass() {
  return BrowserVersionNumber() >= kBrowserFrameClassNumber ? Text(u"BrowserFrameClass")
                                                            : Text(u"IEFrame");
}

}  // namespace vt
