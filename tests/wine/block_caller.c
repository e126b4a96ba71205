/* A 32-bit caller as small as the ones that load setup.exe in the field: no
   C runtime, kernel32 alone, and its own image placed (by the build) so that
   a block of its data covers every address of setup.exe's preferred range.
   The loader must then map setup.exe elsewhere, and whatever the export
   would read through an absolute address of its own image is this block:

     block_caller <setup.exe> <result> <reasons>

   fills the block with zeros, loads setup.exe, finds KWXCompatibilityCheck
   by name and at ordinal 1, calls it __stdcall with a pointer and with null;
   fills the block with pseudo-random bytes and calls again; unloads, loads
   anew over the random block and calls again. Every answer must be the
   expected one and the stack pointer the same after each call. Prints one
   line per failed check, then "N calls, M failed"; exits with 1 when a check
   failed, 2 when the run could not be set up. */
#include <windows.h>

#include "checked_call.h"

/* The block: uninitialised data, so the image stays small on disk; the
   build places the image so that it covers setup.exe's preferred range. */
#define BLOCK_BYTES (8u << 20)
static unsigned char block[BLOCK_BYTES];


static HANDLE out;
static int calls;
static int failures;

static void Write(const char* text) {
  DWORD length = 0;
  DWORD written = 0;
  while (text[length] != '\0') {
    ++length;
  }
  WriteFile(out, text, length, &written, NULL);
}

/* Decimal or, with hex set, 0x-prefixed hexadecimal. */
static void WriteNumber(unsigned long value, int hex) {
  char digits[16];
  int i = 15;
  unsigned base = hex ? 16 : 10;
  digits[i] = '\0';
  do {
    digits[--i] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  if (hex) {
    Write("0x");
  }
  Write(digits + i);
}

static void Fail(const char* what, long got, long want) {
  ++failures;
  Write("FAIL: ");
  Write(what);
  Write(": got ");
  WriteNumber((unsigned long)got, 0);
  Write(", want ");
  WriteNumber((unsigned long)want, 0);
  Write("\r\n");
}

/* A signed decimal number, or 0 for anything else. */
static int ParseNumber(const char* text) {
  int sign = 1;
  int value = 0;
  if (*text == '-') {
    sign = -1;
    ++text;
  }
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
  }
  return sign * value;
}

/* The command line's words, split at spaces, a quoted word kept whole; the
   quotes are dropped in place. At most max words. */
static int Words(char* line, char** words, int max) {
  int count = 0;
  while (*line != '\0' && count < max) {
    char quote = 0;
    char* end;
    while (*line == ' ' || *line == '\t') {
      ++line;
    }
    if (*line == '\0') {
      break;
    }
    if (*line == '"') {
      quote = '"';
      ++line;
    }
    words[count++] = line;
    end = line;
    while (*end != '\0' && (quote ? *end != quote : (*end != ' ' && *end != '\t'))) {
      ++end;
    }
    line = *end != '\0' ? end + 1 : end;
    *end = '\0';
  }
  return count;
}

static void CallBoth(CheckProc check, int result, int reasons) {
  int got = -1;
  long moved = 0;
  int answer = CallChecked(check, &got, &moved);
  ++calls;
  if (answer != result) {
    Fail("the result with a pointer", answer, result);
  }
  if (got != reasons) {
    Fail("the reasons", got, reasons);
  }
  if (moved != 0) {
    Fail("the stack pointer's move across the call", moved, 0);
  }
  answer = CallChecked(check, NULL, &moved);
  ++calls;
  if (answer != result) {
    Fail("the result with null", answer, result);
  }
  if (moved != 0) {
    Fail("the stack pointer's move across the call with null", moved, 0);
  }
}

/* The export by name and at ordinal 1, which must be one function. */
static CheckProc Find(HMODULE setup) {
  FARPROC byName = GetProcAddress(setup, "KWXCompatibilityCheck");
  FARPROC byOrdinal = GetProcAddress(setup, MAKEINTRESOURCEA(1));
  if (byName == NULL || byName != byOrdinal) {
    Fail("the export by name, against ordinal 1", (long)byName, (long)byOrdinal);
    return NULL;
  }
  return (CheckProc)byName;
}

/* Every byte of the block, through a volatile pointer (a plain loop would
   become a call of the C runtime's memset). seed 0: zeros. */
static void Fill(unsigned long seed) {
  volatile unsigned char* at = block;
  unsigned long state = seed;
  unsigned long i;
  for (i = 0; i < BLOCK_BYTES; ++i) {
    if (seed != 0) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
    }
    at[i] = (unsigned char)state;
  }
}

/* setup.exe's preferred base and size, from its file. */
static int PreferredRange(const char* path, unsigned long* base, unsigned long* size) {
  unsigned char headers[1024];
  DWORD read = 0;
  LONG at;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    return 0;
  }
  ReadFile(file, headers, sizeof headers, &read, NULL);
  CloseHandle(file);
  if (read < sizeof(IMAGE_DOS_HEADER)) {
    return 0;
  }
  at = ((const IMAGE_DOS_HEADER*)headers)->e_lfanew;
  if (at < 0 || (DWORD)at + sizeof(IMAGE_NT_HEADERS32) > read) {
    return 0;
  }
  *base = ((const IMAGE_NT_HEADERS32*)(headers + at))->OptionalHeader.ImageBase;
  *size = ((const IMAGE_NT_HEADERS32*)(headers + at))->OptionalHeader.SizeOfImage;
  return 1;
}

void __stdcall Start(void) {
  char* words[5];
  int count;
  unsigned long base = 0;
  unsigned long size = 0;
  unsigned long start = (unsigned long)block;
  int result;
  int reasons;
  HMODULE setup;
  CheckProc check;

  out = GetStdHandle(STD_OUTPUT_HANDLE);
  count = Words(GetCommandLineA(), words, 5);
  if (count != 4) {
    Write("usage: block_caller <setup.exe> <result> <reasons>\r\n");
    ExitProcess(2);
  }
  result = ParseNumber(words[2]);
  reasons = ParseNumber(words[3]);
  if (!PreferredRange(words[1], &base, &size)) {
    Write("block_caller: cannot read the headers of ");
    Write(words[1]);
    Write("\r\n");
    ExitProcess(2);
  }
  if (start > base || start + BLOCK_BYTES < base + size) {
    Write("block_caller: the block at ");
    WriteNumber(start, 1);
    Write(" does not cover setup.exe's preferred range ");
    WriteNumber(base, 1);
    Write(" + ");
    WriteNumber(size, 1);
    Write("\r\n");
    ExitProcess(2);
  }

  Fill(0);
  setup = LoadLibraryA(words[1]);
  if (setup == NULL) {
    Fail("LoadLibrary over the zeroed block, error", (long)GetLastError(), 0);
  } else if ((check = Find(setup)) != NULL) {
    CallBoth(check, result, reasons);
    Fill(0x9E3779B9ul);
    CallBoth(check, result, reasons);
  }
  if (setup != NULL) {
    FreeLibrary(setup);
  }
  Fill(0x2545F491ul);
  setup = LoadLibraryA(words[1]);
  if (setup == NULL) {
    Fail("LoadLibrary over the random block, error", (long)GetLastError(), 0);
  } else {
    Write("setup.exe at ");
    WriteNumber((unsigned long)setup, 1);
    Write(", preferred ");
    WriteNumber(base, 1);
    Write("\r\n");
    if ((check = Find(setup)) != NULL) {
      CallBoth(check, result, reasons);
    }
    FreeLibrary(setup);
  }
  WriteNumber((unsigned long)calls, 0);
  Write(" calls, ");
  WriteNumber((unsigned long)failures, 0);
  Write(" failed\r\n");
  ExitProcess(failures == 0 ? 0 : 1);
}
