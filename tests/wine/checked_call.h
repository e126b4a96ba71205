/* The export's call as a 32-bit caller makes it, __stdcall with the argument
   pushed, for the programs that load setup.exe (check_export.cpp, in C++,
   and block_caller.c, in C without a runtime). stackMoved is how far the
   stack pointer after the call is from where it was before it: 0 when the
   callee removed exactly its argument. A callee that removes the wrong
   number of bytes would corrupt the caller's frame; the stack pointer is put
   back before anything else runs, so the report survives it. On x86-64 the
   caller owns the argument space and the question does not arise. */
#pragma once

#include <windows.h>

typedef int(WINAPI* CheckProc)(int* reasons);

static inline int CallChecked(CheckProc check, int* reasons, long* stackMoved) {
#if defined(__i386__)
  int result = 0;
  unsigned long before = 0;
  unsigned long after = 0;
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "pushl %[argument]\n\t"
      "call *%[check]\n\t"
      "movl %%esp, %%edi\n\t"
      "movl %%esi, %%esp"
      : "=a"(result), "=&S"(before), "=&D"(after)
      : [argument] "r"(reasons), [check] "r"(check)
      : "ecx", "edx", "memory", "cc");
  *stackMoved = (long)(after - before);
  return result;
#else
  *stackMoved = 0;
  return check(reasons);
#endif
}
