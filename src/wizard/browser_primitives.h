// Addresses of the program's own pages.
#pragma once

#include "platform/text.h"

namespace vt {

// "res://" + the program's path with A-Z lowered + suffix. Pages take the
// suffix "/" + file name; commands are appended without the "/". In the
// path "%", "#" and blanks are percent-encoded, as the browser control
// writes a module path in the addresses it reports: a "#" would otherwise
// start the address's fragment, and a comparison with the reported address
// would fail for a program saved in "C:\My Downloads\".
Text ResourceUrl(const Text& suffix);
// The same for a module path given.
Text ResourceUrlOf(const Text& modulePath, const Text& suffix);
// Whether url is one of the program's own pages or commands (OwnPrefixLength
// against ResourceUrl's prefix): the only addresses the window loads.
bool IsOwnAddress(const Text& url);
// The part of url that page commands and page tests search: what follows the
// program's own "res://" prefix, and nothing for any other address. The
// program's path itself may hold any word (a folder named __help).
Text SearchablePart(const Text& url);

}  // namespace vt
