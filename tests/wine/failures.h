// How the Windows test programs report: a line per failed check, and the
// count for the exit code.
#pragma once

#include <cstdarg>
#include <cstdio>

inline int failures = 0;

void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void Fail(const char* format, ...) {
  ++failures;
  std::va_list args;
  va_start(args, format);
  std::fputs("FAIL: ", stdout);
  std::vprintf(format, args);
  std::fputc('\n', stdout);
  va_end(args);
}
