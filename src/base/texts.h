// The build's embedded texts: named 8-bit text resources and the string table.
#pragma once

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// A named text resource (type RT_STRING) without its last byte, converted
// from the thread's ANSI code page; empty when absent, empty or unreadable.
Text ReadTextResource(const Text& name);
// The build's language code; "en" when LOCALE is absent or empty.
Text GetLocale();
// The string-table text of id; target is left as it was when the id has no
// text (an empty entry counts as missing).
void LoadText(os::UINT id, Text& target);
Text LoadText(os::UINT id);
// The wizard window's title, composed from the build's texts.
Text WindowTitle();

}  // namespace vt
