#include "base/message_box.h"

#include "base/browser_launcher.h"
#include "base/hosts.h"
#include "base/texts.h"
#include "os/dialogs.h"

namespace vt {

namespace {

// Called by the box when its Help button is pressed; the box stays open.
void OS_CALLBACK OpenHelpPage(os::HELPINFO*) { OpenUrlInBrowser(HelpPageUrl()); }

}  // namespace

Text IntlPath(const Text& locale) {
  return locale == u"en" ? Text(u"/") : u"/intl/" + locale + u"/";
}

Text HelpPageUrl() { return u"" VT_TOOLBAR_HOST + IntlPath(GetLocale()) + u"faq.html#dog"; }

int ShowMessage(os::HWND owner, os::UINT textId, os::UINT captionId, os::UINT flags) {
  return ShowMessage(owner, LoadText(textId), captionId, flags);
}

int ShowMessage(os::HWND owner, const Text& text, os::UINT captionId, os::UINT flags) {
  Text caption = LoadText(captionId);
  if ((flags & os::MB_HELP) == 0) {
    return os::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
  }
  os::MSGBOXPARAMSW params{};
  params.cbSize = sizeof params;
  params.hwndOwner = owner;
  params.hInstance = nullptr;
  params.lpszText = text.c_str();
  params.lpszCaption = caption.c_str();
  params.dwStyle = flags;
  params.lpszIcon = nullptr;
  params.dwContextHelpId = 0;
  params.lpfnMsgBoxCallback = OpenHelpPage;
  params.dwLanguageId = 0x0400;  // neutral language, default sublanguage
  return os::MessageBoxIndirectW(&params);
}

}  // namespace vt
