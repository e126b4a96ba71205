// The check another program makes, after loading the installer as a library,
// before it offers the companion desktop-search product: is the system new
// enough, is the user an administrator, is the companion not there yet.
#pragma once

#include "os/ansi.h"

namespace vt {
// Membership of the built-in Administrators group; true on a system that
// has no such group. Allocates nothing, like the check that uses it.
bool IsUserAdministrator();
}  // namespace vt

// The reasons written through the argument; 0 when every test passes.
inline constexpr int kCheckUnsupportedWindows = 4;
inline constexpr int kCheckNotAdministrator = 2;
inline constexpr int kCheckCompanionInstalled = 1;

// 1 when the companion may be offered, else 0. Stores the reason bits
// through reasons unless it is null. The installer's only export, by name
// and as ordinal 1; it needs none of the installer's start-up.
extern "C" OS_EXPORT int OS_WINAPI KWXCompatibilityCheck(int* reasons);
