// Whether the program runs as the system's own account (LocalSystem), as
// services and deployment tools start it.
#pragma once

namespace vt {

// True when the process's token is SYSTEM's (S-1-5-18); false when it is
// another user's or the token cannot be read.
bool RunsAsSystem();

}  // namespace vt
