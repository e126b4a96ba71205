// Links that tests plant: a second name of a file (a hard link) and a
// symbolic link, both given as Windows paths.
#pragma once

#include <string>

namespace vt::test {

// `link` becomes another name of the file `existing`. False when the system
// cannot make it.
bool MakeHardLink(const std::u16string& link, const std::u16string& existing);
// `link` becomes a symbolic link to the file `target`. False when the system
// cannot make it (Windows before Vista; a user without the right to).
bool MakeSymbolicLink(const std::u16string& link, const std::u16string& target);

}  // namespace vt::test
