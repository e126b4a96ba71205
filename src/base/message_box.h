// Every message box of the program goes through ShowMessage.
#pragma once

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// Shows the string-table texts textId and captionId; with MB_HELP the box's
// Help button opens the toolbar's FAQ page. Returns the button pressed.
int ShowMessage(os::HWND owner, os::UINT textId, os::UINT captionId, os::UINT flags);
// The same with a text already made (a string-table text with its
// placeholders filled in).
int ShowMessage(os::HWND owner, const Text& text, os::UINT captionId, os::UINT flags);

// "/" for the locale "en", else "/intl/<locale>/".
Text IntlPath(const Text& locale);
// The FAQ page the Help button opens.
Text HelpPageUrl();

}  // namespace vt
