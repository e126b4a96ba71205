#include "os/system.h"

#include <windows.h>

namespace os {

static_assert(sizeof(OSVERSIONINFOEXW) == sizeof(::OSVERSIONINFOEXW));

BOOL GetVersionExW(OSVERSIONINFOEXW* info) {
  return ::GetVersionExW(reinterpret_cast<::OSVERSIONINFOW*>(info));
}

}  // namespace os
