// The stand-in has no COM: a thread's apartment is only counted, so that the
// start-up and shut-down calls pair up as on Windows.
#include "os/com.h"

namespace os {

namespace {
thread_local int apartmentUses = 0;
}

HRESULT CoInitialize(void*) { return apartmentUses++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (apartmentUses > 0) {
    --apartmentUses;
  }
}

}  // namespace os
