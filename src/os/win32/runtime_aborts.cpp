// What the C++ runtime would throw ends setup.exe at once.
//
// Nothing in this program catches a C++ exception (none crosses the seam,
// and the portable code has no try), so whatever the statically linked
// runtime would throw -- memory run out, a container's length or bounds
// check -- ends the process by way of std::terminate in any case. These
// definitions say so directly, and keep the runtime's own versions out of
// the link:
//   - the default terminate handler prints the uncaught exception's type,
//     demangled, to a standard error stream that a GUI program does not
//     have; it brings the C++ name demangler (45 KB) and the printf family;
//   - the functions behind the containers' checks throw the standard
//     exception classes, which bring a second, reference-counted
//     std::string implementation with them (about 35 KB);
//   - operator new throws std::bad_alloc, and the guard of a function's
//     static local throws when the local's own initialisation comes back to
//     it; with std::function's empty call, they are what keeps the runtime's
//     exception machinery in the program (about 13 KB: the personality
//     routine, the unwinder, exception allocation and the type information
//     classes). The versions below abort instead; operator new takes its
//     memory from malloc, as the runtime's does and as its operator delete
//     gives it back.
// docs/performance.md has the figures.
//
// In the installer programs these are the only definitions. Weak ones would
// not keep the runtime's out: the linker still takes an archive's definition
// of a weak symbol when it finds one (only whole-program optimisation used to
// hide that). A program that needs more of the runtime (the unit tests, a
// test double that reads streams) compiles this file with VT_RUNTIME_WEAK:
// then the terminate handler and the throw helpers are weak, as the
// runtime's file that the streams bring defines them all again, and the
// runtime's own are taken; operator new and the guard stay ours, which the
// runtime defines in files of their own that nothing else brings.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>

#if defined(VT_RUNTIME_WEAK)
#define VT_REPLACEABLE gnu::weak
#else
#define VT_REPLACEABLE
#endif

namespace __gnu_cxx {
[[VT_REPLACEABLE]] void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

// The runtime's headers declare each of these [[noreturn]] already.
namespace std {
[[VT_REPLACEABLE]] void __throw_bad_alloc() { std::abort(); }
[[VT_REPLACEABLE]] void __throw_bad_array_new_length() { std::abort(); }
[[VT_REPLACEABLE]] void __throw_length_error(const char*) { std::abort(); }
[[VT_REPLACEABLE]] void __throw_logic_error(const char*) { std::abort(); }
[[VT_REPLACEABLE]] void __throw_out_of_range(const char*) { std::abort(); }
[[VT_REPLACEABLE]] void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
[[VT_REPLACEABLE]] void __throw_invalid_argument(const char*) { std::abort(); }
[[VT_REPLACEABLE]] void __throw_system_error(int) { std::abort(); }
[[VT_REPLACEABLE]] void __throw_bad_function_call() { std::abort(); }
}  // namespace std

void* operator new(std::size_t size) {
  void* memory = std::malloc(size != 0 ? size : 1);
  if (memory == nullptr) {
    std::abort();
  }
  return memory;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size != 0 ? size : 1);
}

// The guard of a static local, as the C++ ABI lays it out: 64 bits, of which
// the compiler's own code reads the first byte ("initialised") before it
// calls here. The second byte says an initialisation is under way, the upper
// half which thread runs it. Another thread waits until it is done; the same
// thread coming back would wait for itself, so the process ends.
namespace {

struct Guard {
  std::uint8_t done;
  std::uint8_t busy;
  std::uint8_t unused[2];
  DWORD thread;
};
static_assert(sizeof(Guard) == sizeof(std::uint64_t));

}  // namespace

extern "C" {

int __cxa_guard_acquire(std::uint64_t* object) {
  auto* guard = reinterpret_cast<Guard*>(object);
  const DWORD self = GetCurrentThreadId();
  for (;;) {
    if (__atomic_load_n(&guard->done, __ATOMIC_ACQUIRE) != 0) {
      return 0;
    }
    std::uint8_t idle = 0;
    if (__atomic_compare_exchange_n(&guard->busy, &idle, 1, false, __ATOMIC_ACQUIRE,
                                    __ATOMIC_RELAXED)) {
      if (__atomic_load_n(&guard->done, __ATOMIC_ACQUIRE) != 0) {
        __atomic_store_n(&guard->busy, 0, __ATOMIC_RELEASE);
        return 0;
      }
      __atomic_store_n(&guard->thread, self, __ATOMIC_RELAXED);
      return 1;
    }
    if (__atomic_load_n(&guard->thread, __ATOMIC_RELAXED) == self) {
      std::abort();
    }
    Sleep(0);
  }
}

void __cxa_guard_release(std::uint64_t* object) {
  auto* guard = reinterpret_cast<Guard*>(object);
  __atomic_store_n(&guard->thread, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&guard->done, 1, __ATOMIC_RELEASE);
  __atomic_store_n(&guard->busy, 0, __ATOMIC_RELEASE);
}

// Only reached by an initialisation that throws, which nothing here does;
// it lets another thread try.
void __cxa_guard_abort(std::uint64_t* object) {
  auto* guard = reinterpret_cast<Guard*>(object);
  __atomic_store_n(&guard->thread, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&guard->busy, 0, __ATOMIC_RELEASE);
}

}  // extern "C"
