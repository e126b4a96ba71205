#include "os/process.h"

#include <process.h>
#include <windows.h>

namespace os {

HANDLE BeginThreadEx(THREAD_START start, void* argument) {
  return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, start, argument, 0, nullptr));
}

}  // namespace os
