// Addresses of the program's own pages.
#pragma once

#include "platform/text.h"

namespace vt {

// "res://" + the program's path with A-Z lowered + suffix. Pages take the
// suffix "/" + file name; commands are appended without the "/".
Text ResourceUrl(const Text& suffix);
// The part of url that page commands and page tests search: what follows the
// program's own "res://" prefix when url starts with it, else url whole. The
// program's path itself may hold any word (a folder named __help).
Text SearchablePart(const Text& url);

}  // namespace vt
