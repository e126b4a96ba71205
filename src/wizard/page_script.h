// Putting text into the pages' scripts safely.
#pragma once

#include "platform/text.h"

namespace vt {

// &, <, >, " and ' as HTML character references.
Text HtmlEscape(const Text& text);
// The body of a single-quoted script string literal that yields text:
// backslashes, quotes and line breaks escaped.
Text ScriptStringLiteralBody(const Text& text);

// The scripts the wizard runs in its pages. Element ids are the pages' own;
// every text reaches its string literal escaped.
Text CheckedScript(const Text& id, bool checked);
Text DisabledScript(const Text& id, bool enabled);
Text VisibilityScript(const Text& id, bool visible);
Text ButtonTextScript(const Text& id, const Text& text);
Text ErrorTextScript(const Text& errorText);
Text ProgressScript(long long percent, const Text& downloadDetail, const Text& timeDetail);

}  // namespace vt
