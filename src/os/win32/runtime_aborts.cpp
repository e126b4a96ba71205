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
//     std::string implementation with them (about 35 KB).
// docs/performance.md has the figures. Linked into setup.exe only, and
// weak, so that a program that needs more of the runtime (a test double that
// reads streams) takes the runtime's own versions whole.
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>

namespace __gnu_cxx {
[[gnu::weak]] void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace std {
[[noreturn, gnu::weak]] void __throw_bad_alloc() { std::abort(); }
[[noreturn, gnu::weak]] void __throw_bad_array_new_length() { std::abort(); }
[[noreturn, gnu::weak]] void __throw_length_error(const char*) { std::abort(); }
[[noreturn, gnu::weak]] void __throw_logic_error(const char*) { std::abort(); }
[[noreturn, gnu::weak]] void __throw_out_of_range(const char*) { std::abort(); }
[[noreturn, gnu::weak]] void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
[[noreturn, gnu::weak]] void __throw_invalid_argument(const char*) { std::abort(); }
[[noreturn, gnu::weak]] void __throw_system_error(int) { std::abort(); }
}  // namespace std
