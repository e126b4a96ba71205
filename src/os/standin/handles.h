// Kernel handles of the stand-in: processes, threads, files, finds.
//
// Every kernel object the stand-in hands out as an os::HANDLE derives from
// HandleObject and is entered in one table, so that CloseHandle and the wait
// functions can tell a live handle of any kind from a stale or made-up one,
// as Windows does (ERROR_INVALID_HANDLE). Handle values are small multiples
// of four that are never reused within a process, so a closed handle stays
// invalid instead of quietly naming a newer object.
//
// Objects are shared: a call that looked a handle up keeps its object alive
// even when another thread closes the handle meanwhile.
#pragma once

#include <cstdint>
#include <memory>

#include "os/types.h"

namespace standin {

struct HandleObject {
  virtual ~HandleObject();
  // Called once, when the handle is closed; the object is released after the
  // last user lets go of it. FALSE with the thread's last error set when the
  // kind refuses (Windows has few such cases).
  virtual os::BOOL Close();
  // WaitForSingleObject on this handle. Kinds that cannot be waited on keep
  // the default: WAIT_FAILED with ERROR_INVALID_HANDLE.
  virtual os::DWORD Wait(os::DWORD milliseconds);
};

// Enters an object in the table and returns its new handle.
os::HANDLE RegisterHandle(std::shared_ptr<HandleObject> object);

// Enters an object that wraps the Linux descriptor `fd` (a pipe's end) under
// a value that names the descriptor: kDescriptorHandleBase + 4 * fd. Another
// process can so find the descriptor behind a handle value it was given, as
// DuplicateHandle reaches into another process's table on Windows. Unlike
// other handles, such a value comes back once the descriptor is reused.
inline constexpr std::uintptr_t kDescriptorHandleBase = 0x40000000;
os::HANDLE RegisterDescriptorHandle(std::shared_ptr<HandleObject> object, int fd);
// The descriptor a descriptor handle's value names, or -1 for any other value.
int DescriptorOfHandleValue(std::uintptr_t value);

// The object of a live handle, or null.
std::shared_ptr<HandleObject> LookupHandle(os::HANDLE handle);

// The object of a live handle of kind T, or null for another kind or a
// handle that is not live.
template <class T>
std::shared_ptr<T> LookupHandleAs(os::HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// Removes a handle from the table and closes its object: CloseHandle for
// every kind. FALSE with ERROR_INVALID_HANDLE when the handle is not live.
os::BOOL CloseRegisteredHandle(os::HANDLE handle);

}  // namespace standin
