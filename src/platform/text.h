// Text above the seam: UTF-16 in counted strings with value semantics.
#pragma once

#include <string>

namespace vt {

using Text = std::u16string;

}  // namespace vt
