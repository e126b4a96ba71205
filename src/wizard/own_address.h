// Which addresses are the program's own: the only ones its window loads and
// the only ones that carry page commands.
#pragma once

#include <cstddef>

#include "platform/text.h"

namespace vt {

// The length of the program's own prefix at the start of url, or Text::npos
// when url is not one of its own addresses. prefix is the program's
// "res://" + module path. Both are read alike (CanonicalChar): A-Z as a-z,
// and after the scheme a %XX escape as the character it stands for, since
// the control may report more or less of the module path escaped than
// ResourceUrl writes it. After the prefix comes nothing, "/" and a
// resource, or "__" and a command word (letters, digits and "_"); anything
// else (another module whose name starts with ours, a query) is foreign.
std::size_t OwnPrefixLength(const Text& url, const Text& prefix);

// The character at *at as the comparison reads it; *at moves past it.
// Escapes are read only from escapesFrom on (the scheme never has any).
char16_t CanonicalChar(const Text& text, std::size_t* at, std::size_t escapesFrom);

// http and https addresses: the ones handed to the user's own browser.
bool IsWebAddress(const Text& url);

}  // namespace vt
