// A library that loads but has no registration export: the installer must
// stop at looking it up.
#include "os/types.h"

extern "C" VT_EXPORT os::HRESULT OS_WINAPI DllCanUnloadNow() { return os::S_OK; }
