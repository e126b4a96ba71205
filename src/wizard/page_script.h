// Putting text into the pages' scripts safely.
#pragma once

#include "platform/text.h"

namespace vt {

// &, <, >, " and ' as HTML character references.
Text HtmlEscape(const Text& text);
// The body of a single-quoted script string literal that yields text:
// backslashes, quotes and line breaks escaped.
Text ScriptStringLiteralBody(const Text& text);

}  // namespace vt
