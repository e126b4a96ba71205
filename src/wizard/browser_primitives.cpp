#include "wizard/browser_primitives.h"

#include "base/module.h"
#include "os/resources.h"
#include "wizard/own_address.h"
#include "wizard/wizard.h"

namespace vt {

Text ResourceUrlOf(const Text& modulePath, const Text& suffix) {
  Text url = u"res://";
  for (char16_t c : modulePath) {
    switch (c) {
      case u'%':
        url += u"%25";
        break;
      case u'#':
        url += u"%23";
        break;
      case u' ':
        url += u"%20";
        break;
      default:
        url.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
    }
  }
  return url + suffix;
}

Text ResourceUrl(const Text& suffix) {
  char16_t path[os::MAX_PATH] = {};
  os::GetModuleFileNameW(OwnModule(), path, os::MAX_PATH);
  path[os::MAX_PATH - 1] = 0;
  return ResourceUrlOf(path, suffix);
}

bool IsOwnAddress(const Text& url) {
  return OwnPrefixLength(url, ResourceUrl(Text())) != Text::npos;
}

Text SearchablePart(const Text& url) {
  const std::size_t prefix = OwnPrefixLength(url, ResourceUrl(Text()));
  return prefix != Text::npos ? url.substr(prefix) : Text();
}

void Wizard::Navigate(const Text& url) {
  if (frame.browser != nullptr) {
    frame.browser->Navigate(url.c_str());
  }
}

Text Wizard::CurrentLocation() {
  if (frame.browser == nullptr) {
    return Text();
  }
  // The control reports the full length; a longer address is asked again.
  Text buffer(512, u'\0');
  os::DWORD length = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!frame.browser->LocationUrl(buffer.data(), static_cast<os::DWORD>(buffer.size()),
                                    &length)) {
      return Text();
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.assign(length + 1, u'\0');
  }
  return Text();
}

void Wizard::RunScript(const Text& script) {
  if (frame.browser != nullptr) {
    frame.browser->ExecScript(script.c_str());
  }
}

}  // namespace vt
