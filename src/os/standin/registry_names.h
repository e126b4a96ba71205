// Names in the stand-in registry: how a subkey path splits into names, how
// names compare, and which handles are the predefined roots.
//
// Subkey paths split at backslashes. A path that starts with one is refused
// with ERROR_BAD_PATHNAME, as Windows NT does; a trailing one and repeated
// ones in the middle are passed over, as Wine does. A name may hold at most
// 255 units.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/types.h"

namespace standin {

inline constexpr std::size_t kMaxKeyNameUnits = 255;

// Splits a subkey path into its names (none for a null or empty path).
os::LSTATUS SplitPath(os::LPCWSTR path, std::vector<std::u16string_view>* names);

// The form names are looked up by: Windows compares registry names after
// mapping lower case to upper case, with the same table as file names.
std::string Fold(std::u16string_view name);

bool IsEmpty(os::LPCWSTR text);
// A value name as the calls take it: null is the default value, "".
std::u16string_view ValueName(os::LPCWSTR name);

// HKEY_CLASSES_ROOT and the other reserved values 0x80000000..0x800000FF.
bool IsPredefined(os::HKEY key);

}  // namespace standin
