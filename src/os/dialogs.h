// Message boxes.
#pragma once

#include "os/types.h"

namespace os {

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_HELP = 0x4000;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

inline constexpr int IDHELP = 9;

// What a help callback is told: HELPINFO_WINDOW and the box's Help button.
inline constexpr int HELPINFO_WINDOW = 1;
struct HELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  ULONG_PTR dwContextId;
  POINT MousePos;
};
static_assert(sizeof(HELPINFO) == WindowsSize(28, 40));
using MSGBOXCALLBACK = void(OS_CALLBACK*)(HELPINFO* info);

// The layout of MSGBOXPARAMSW; 40 bytes in a 32-bit process, 80 in a 64-bit
// one.
struct MSGBOXPARAMSW {
  UINT cbSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpszText;
  LPCWSTR lpszCaption;
  DWORD dwStyle;
  LPCWSTR lpszIcon;
  ULONG_PTR dwContextHelpId;
  MSGBOXCALLBACK lpfnMsgBoxCallback;
  DWORD dwLanguageId;
};
static_assert(sizeof(MSGBOXPARAMSW) == WindowsSize(40, 80));

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
int MessageBoxIndirectW(const MSGBOXPARAMSW* params);

}  // namespace os
