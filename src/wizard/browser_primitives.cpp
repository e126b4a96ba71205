#include "wizard/browser_primitives.h"

#include "base/module.h"
#include "os/resources.h"
#include "wizard/wizard.h"

namespace vt {

Text ResourceUrl(const Text& suffix) {
  char16_t path[os::MAX_PATH] = {};
  os::GetModuleFileNameW(OwnModule(), path, os::MAX_PATH);
  path[os::MAX_PATH - 1] = 0;
  Text url = u"res://";
  for (const char16_t* p = path; *p != 0; ++p) {
    url.push_back(*p >= u'A' && *p <= u'Z' ? static_cast<char16_t>(*p - u'A' + u'a') : *p);
  }
  return url + suffix;
}

Text SearchablePart(const Text& url) {
  const Text prefix = ResourceUrl(Text());
  return url.compare(0, prefix.size(), prefix) == 0 ? url.substr(prefix.size()) : url;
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
