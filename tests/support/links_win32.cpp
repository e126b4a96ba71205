// Links on Windows: CreateHardLinkW (Windows 2000 on) and CreateSymbolicLinkW
// (Vista on), looked up because the tests' images may meet older systems.
#include <windows.h>

#include "support/links.h"

namespace vt::test {

namespace {

const wchar_t* Native(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace

bool MakeHardLink(const std::u16string& link, const std::u16string& existing) {
  return CreateHardLinkW(Native(link), Native(existing), nullptr) != 0;
}

bool MakeSymbolicLink(const std::u16string& link, const std::u16string& target) {
  using Proc = BOOLEAN(WINAPI*)(const wchar_t*, const wchar_t*, DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto create = reinterpret_cast<Proc>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "CreateSymbolicLinkW")));
  // 0x2: SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE, which older systems
  // refuse as an unknown flag; tried without it then.
  return create != nullptr && (create(Native(link), Native(target), 0x2) != 0 ||
                               create(Native(link), Native(target), 0) != 0);
}

}  // namespace vt::test
