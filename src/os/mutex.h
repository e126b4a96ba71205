// Named mutexes: one owner at a time across every process of the machine.
//
// A mutex belongs to the thread that waited for it (WaitForSingleObject) and
// is entered again by that thread without blocking; it is free again once
// the thread has released it as many times. A thread that ends, or a process
// that is killed, while owning it leaves it abandoned: the next wait takes it
// with WAIT_ABANDONED instead of WAIT_OBJECT_0.
#pragma once

#include "os/types.h"

namespace os {

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  void* lpSecurityDescriptor;
  BOOL bInheritHandle;
};
static_assert(sizeof(SECURITY_ATTRIBUTES) == WindowsSize(12, 24));

inline constexpr DWORD SYNCHRONIZE = 0x00100000u;
inline constexpr DWORD MUTEX_MODIFY_STATE = 0x0001u;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080u;

// Creates the mutex, or opens it when it exists (the last error is then
// ERROR_ALREADY_EXISTS, and the handle asks for every access, which a
// descriptor that grants less refuses with ERROR_ACCESS_DENIED). The
// descriptor applies only to a mutex that this call creates; null gives the
// creator's default.
HANDLE CreateMutexW(const SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCWSTR name);
// Opens an existing mutex with the access asked for: null with
// ERROR_FILE_NOT_FOUND when there is none, ERROR_ACCESS_DENIED when its
// descriptor refuses that access.
HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
// Gives up one level of the calling thread's ownership; FALSE with
// ERROR_NOT_OWNER from a thread that does not own it.
BOOL ReleaseMutex(HANDLE mutex);

}  // namespace os
