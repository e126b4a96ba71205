// A browser control that records what the wizard asks of it, for tests of
// the page logic without a window.
#pragma once

#include <string>
#include <vector>

#include "os/browser.h"

namespace vt::test {

class FakeBrowser : public os::BrowserControl {
 public:
  os::HRESULT Navigate(os::LPCWSTR url) override {
    navigations.emplace_back(url);
    return os::S_OK;
  }
  bool LocationUrl(os::WCHAR* buffer, os::DWORD bufferChars, os::DWORD* length) override {
    *length = static_cast<os::DWORD>(location.size());
    std::size_t n = std::min<std::size_t>(location.size(), bufferChars - 1);
    location.copy(buffer, n);
    buffer[n] = 0;
    return true;
  }
  os::HRESULT ExecScript(os::LPCWSTR script) override {
    scripts.emplace_back(script);
    return os::S_OK;
  }
  os::HRESULT SetTextSize(int size) override {
    textSize = size;
    return os::S_OK;
  }
  os::HRESULT TranslateAccelerator(const os::MSG*) override { return os::S_FALSE; }
  os::HRESULT Advise(os::BrowserEvents* events, os::DWORD* cookie) override {
    sink = events;
    *cookie = 1;
    return os::S_OK;
  }
  os::HRESULT Unadvise(os::DWORD) override {
    sink = nullptr;
    return os::S_OK;
  }
  os::HRESULT Close() override {
    closed = true;
    return os::S_OK;
  }

  std::u16string location;
  std::vector<std::u16string> navigations;
  std::vector<std::u16string> scripts;
  int textSize = -1;
  os::BrowserEvents* sink = nullptr;
  bool closed = false;
};

}  // namespace vt::test
