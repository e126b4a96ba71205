#include "os/process.h"

#include <process.h>
#include <windows.h>

namespace os {

HANDLE BeginThreadEx(THREAD_START start, void* argument) {
  return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, start, argument, 0, nullptr));
}

static_assert(sizeof(CRITICAL_SECTION) == sizeof(::CRITICAL_SECTION));
static_assert(alignof(CRITICAL_SECTION) >= alignof(::CRITICAL_SECTION));

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  ::InitializeCriticalSection(reinterpret_cast<::CRITICAL_SECTION*>(section));
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
  ::EnterCriticalSection(reinterpret_cast<::CRITICAL_SECTION*>(section));
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
  ::LeaveCriticalSection(reinterpret_cast<::CRITICAL_SECTION*>(section));
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
  ::DeleteCriticalSection(reinterpret_cast<::CRITICAL_SECTION*>(section));
}

}  // namespace os
