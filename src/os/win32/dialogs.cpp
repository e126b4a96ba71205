// Message boxes, forwarded to user32.
#include "os/dialogs.h"

#include <cstddef>
#include <type_traits>

#include <windows.h>

namespace os {

static_assert(sizeof(HELPINFO) == sizeof(::HELPINFO));
static_assert(offsetof(HELPINFO, iCtrlId) == offsetof(::HELPINFO, iCtrlId));
static_assert(offsetof(HELPINFO, MousePos) == offsetof(::HELPINFO, MousePos));
static_assert(sizeof(MSGBOXPARAMSW) == sizeof(::MSGBOXPARAMSW));
static_assert(offsetof(MSGBOXPARAMSW, dwStyle) == offsetof(::MSGBOXPARAMSW, dwStyle));
static_assert(offsetof(MSGBOXPARAMSW, lpfnMsgBoxCallback) ==
              offsetof(::MSGBOXPARAMSW, lpfnMsgBoxCallback));
static_assert(offsetof(MSGBOXPARAMSW, dwLanguageId) == offsetof(::MSGBOXPARAMSW, dwLanguageId));
// user32 calls the box's help callback as CALLBACK; the seam's type says so.
static_assert(std::is_same_v<MSGBOXCALLBACK, void(CALLBACK*)(HELPINFO*)>);

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return ::MessageBoxW(reinterpret_cast<::HWND>(owner), reinterpret_cast<const wchar_t*>(text),
                       reinterpret_cast<const wchar_t*>(caption), type);
}

int MessageBoxIndirectW(const MSGBOXPARAMSW* params) {
  return ::MessageBoxIndirectW(reinterpret_cast<const ::MSGBOXPARAMSW*>(params));
}

}  // namespace os
