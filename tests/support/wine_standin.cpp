#include "support/wine.h"

namespace vt::test {

bool RunningOnWine() { return false; }

}  // namespace vt::test
