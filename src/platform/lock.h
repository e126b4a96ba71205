// A lock over the system's critical section, for data that threads share.
#pragma once

#include "os/process.h"

namespace vt {

class Lock {
 public:
  Lock() { os::InitializeCriticalSection(&section_); }
  ~Lock() { os::DeleteCriticalSection(&section_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void Enter() { os::EnterCriticalSection(&section_); }
  void Leave() { os::LeaveCriticalSection(&section_); }

 private:
  os::CRITICAL_SECTION section_;
};

// Holds a lock for the life of a scope.
class LockHeld {
 public:
  explicit LockHeld(Lock& lock) : lock_(lock) { lock_.Enter(); }
  ~LockHeld() { lock_.Leave(); }
  LockHeld(const LockHeld&) = delete;
  LockHeld& operator=(const LockHeld&) = delete;

 private:
  Lock& lock_;
};

}  // namespace vt
