// The compatibility check's calls on Windows. Each is looked up when it is
// made: kernel32's GetProcAddress in the loader's list of modules and the
// module's export table, everything else through it. Nothing here goes
// through our import table, which the loader may have left unbound, nor
// through the C runtime, which has not been set up; keep it so (the Wine
// test of the export fails otherwise).
//
// Nor may anything here trust an absolute address of our own image. A
// 32-bit executable that another program loads as a library may not get
// its preferred base, and a loader may map it elsewhere without applying
// its relocations: Wine does, for every executable but the process's own.
// Our 32-bit code names its texts by absolute address, so each one our code
// hands to a call goes through Own, which moves it to where the image
// really is; and no code here reads memory through an absolute address
// (a global, a jump table, a pointer slot the compiler makes for external
// data): unrelocated, that reads the calling program's memory.
// tests/images/check_images.sh holds the linked code to both rules. (64-bit
// code reaches its data relative to the instruction pointer and never
// meets this.)
#include "os/ansi.h"

#include <cstddef>
#include <cstdint>

#include <windows.h>
#include <winternl.h>

namespace os::ansi {

static_assert(sizeof(OSVERSIONINFOEXA) == sizeof(::OSVERSIONINFOEXA));
static_assert(offsetof(OSVERSIONINFOEXA, wServicePackMajor) ==
              offsetof(::OSVERSIONINFOEXA, wServicePackMajor));
static_assert(sizeof(SID_IDENTIFIER_AUTHORITY) == sizeof(::SID_IDENTIFIER_AUTHORITY));

namespace {

using GetProcAddressProc = ::FARPROC(WINAPI*)(::HMODULE module, LPCSTR name);
using GetVersionExAProc = ::BOOL(WINAPI*)(::OSVERSIONINFOA* info);
using LoadLibraryAProc = ::HMODULE(WINAPI*)(LPCSTR fileName);
using FreeLibraryProc = ::BOOL(WINAPI*)(::HMODULE module);
using RegOpenKeyExAProc = ::LSTATUS(WINAPI*)(::HKEY key, LPCSTR subKey, ::DWORD options,
                                             ::REGSAM desired, ::HKEY* result);
using RegQueryValueExAProc = ::LSTATUS(WINAPI*)(::HKEY key, LPCSTR name, ::DWORD* reserved,
                                                ::DWORD* type, ::BYTE* data, ::DWORD* size);
using RegCloseKeyProc = ::LSTATUS(WINAPI*)(::HKEY key);

// Our image as our code sees it: where the absolute addresses in the code
// point, its size, and how far the image really is from there (0 when the
// loader relocated it, or placed it at its preferred base).
struct Placement {
  std::uintptr_t believed;
  std::uintptr_t size;
  std::uintptr_t offset;
};

Placement OwnPlacement() {
  Placement placement = {0, 0, 0};
#if defined(__i386__)
  // Three views of one label: its address as the call leaves it on the
  // stack (where the code runs), its absolute address in an instruction
  // (where the code believes it runs: relocated or not, as the loader
  // chose), and its offset in the image, which the linker writes and no
  // loader touches. Every one is an immediate or the stack: nothing here
  // reads memory through an address of our image, which would be the
  // calling program's memory whenever the loader left us unrelocated.
  std::uintptr_t actual = 0;
  std::uintptr_t believed = 0;
  std::uintptr_t rva = 0;
  __asm__(
      "call 1f\n"
      "1:\n\t"
      "popl %0\n\t"
      "movl $1b, %1\n\t"
      "movl $1b@IMGREL, %2"
      : "=r"(actual), "=r"(believed), "=r"(rva));
  placement.offset = actual - believed;
  placement.believed = believed - rva;
  const auto* dos = reinterpret_cast<const ::IMAGE_DOS_HEADER*>(actual - rva);
  const auto* nt = reinterpret_cast<const ::IMAGE_NT_HEADERS*>(reinterpret_cast<const BYTE*>(dos) +
                                                               dos->e_lfanew);
  placement.size = nt->OptionalHeader.SizeOfImage;
#endif
  return placement;
}

// A text of our own image, named by our code, where it really is. Texts of
// other modules and numbers in place of names (an ordinal) pass unchanged.
// Apply it once to each address: where the two placements overlap, a
// second move would go too far.
const char* Own(const char* text) {
  const Placement placement = OwnPlacement();
  const auto address = reinterpret_cast<std::uintptr_t>(text);
  if (placement.offset != 0 && address - placement.believed < placement.size) {
    return reinterpret_cast<const char*>(address + placement.offset);
  }
  return text;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the UTF-16 name (chars units) is prefix (prefixLength bytes) then
// suffix, in ASCII without regard to case.
bool NameIs(const wchar_t* name, unsigned chars, const char* prefix, unsigned prefixLength,
            const char* suffix) {
  unsigned i = 0;
  for (; i < prefixLength; ++i) {
    if (i >= chars || name[i] > 0x7F || Lower(static_cast<char>(name[i])) != Lower(prefix[i])) {
      return false;
    }
  }
  for (; *suffix != '\0'; ++i, ++suffix) {
    if (i >= chars || name[i] > 0x7F || Lower(static_cast<char>(name[i])) != Lower(*suffix)) {
      return false;
    }
  }
  return i == chars;
}

// The process environment block, where the thread block points to it. Read
// directly: the header's NtCurrentTeb trips GCC's array-bounds check.
const ::PEB* CurrentPeb() {
  const ::PEB* peb = nullptr;
#if defined(__x86_64__)
  __asm__("movq %%gs:0x60, %0" : "=r"(peb));
#else
  __asm__("movl %%fs:0x30, %0" : "=r"(peb));
#endif
  return peb;
}

// The base of the loaded module whose file name is prefix + suffix
// ("kernel32" ".dll"), from the loader's list; null when none is loaded.
const BYTE* LoadedModule(const char* prefix, unsigned prefixLength, const char* suffix) {
  const ::PEB* peb = CurrentPeb();
  const ::LIST_ENTRY* head = &peb->Ldr->InMemoryOrderModuleList;
  for (const ::LIST_ENTRY* link = head->Flink; link != head; link = link->Flink) {
    const auto* entry = CONTAINING_RECORD(link, ::LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks);
    const wchar_t* path = entry->FullDllName.Buffer;
    unsigned chars = entry->FullDllName.Length / sizeof(wchar_t);
    unsigned start = chars;
    while (start > 0 && path[start - 1] != L'\\' && path[start - 1] != L'/') {
      --start;
    }
    if (NameIs(path + start, chars - start, prefix, prefixLength, suffix)) {
      return static_cast<const BYTE*>(entry->DllBase);
    }
  }
  return nullptr;
}

bool Same(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// An export of a loaded module by name. A forwarder ("KERNELBASE.Name")
// leads to the named module, which the forwarding one has loaded already.
const void* Export(const BYTE* base, const char* name, int depth) {
  const auto* dos = reinterpret_cast<const ::IMAGE_DOS_HEADER*>(base);
  if (base == nullptr || depth > 4 || dos->e_magic != IMAGE_DOS_SIGNATURE) {
    return nullptr;
  }
  const auto* nt = reinterpret_cast<const ::IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const ::IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (directory.VirtualAddress == 0) {
    return nullptr;
  }
  const auto* exports =
      reinterpret_cast<const ::IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
  const auto* names = reinterpret_cast<const ::DWORD*>(base + exports->AddressOfNames);
  const auto* ordinals = reinterpret_cast<const ::WORD*>(base + exports->AddressOfNameOrdinals);
  const auto* functions = reinterpret_cast<const ::DWORD*>(base + exports->AddressOfFunctions);
  for (::DWORD i = 0; i < exports->NumberOfNames; ++i) {
    if (!Same(reinterpret_cast<const char*>(base + names[i]), name)) {
      continue;
    }
    ::DWORD rva = functions[ordinals[i]];
    if (rva < directory.VirtualAddress || rva >= directory.VirtualAddress + directory.Size) {
      return base + rva;
    }
    const char* forward = reinterpret_cast<const char*>(base + rva);
    unsigned dot = 0;
    while (forward[dot] != '\0' && forward[dot] != '.') {
      ++dot;
    }
    if (forward[dot] != '.' || forward[dot + 1] == '#') {
      return nullptr;  // malformed, or by ordinal
    }
    return Export(LoadedModule(forward, dot, Own(".dll")), forward + dot + 1, depth + 1);
  }
  return nullptr;
}

GetProcAddressProc SystemGetProcAddress(const BYTE** kernel32) {
  *kernel32 = LoadedModule(Own("kernel32"), 8, Own(".dll"));
  const void* found = Export(*kernel32, Own("GetProcAddress"), 0);
  if (found == nullptr) {
    found = Export(LoadedModule(Own("kernelbase"), 10, Own(".dll")), Own("GetProcAddress"), 0);
  }
  return reinterpret_cast<GetProcAddressProc>(const_cast<void*>(found));
}

// Windows' FARPROC as the function it is (through void*, which GCC takes
// for an untyped function pointer).
template <typename Proc>
Proc As(::FARPROC proc) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(proc));
}

// A call of kernel32 by its name, as our code writes it.
template <typename Proc>
Proc Kernel32(const char* name) {
  const BYTE* kernel32 = nullptr;
  GetProcAddressProc getProcAddress = SystemGetProcAddress(&kernel32);
  if (getProcAddress == nullptr || kernel32 == nullptr) {
    return nullptr;
  }
  return As<Proc>(
      getProcAddress(reinterpret_cast<::HMODULE>(const_cast<BYTE*>(kernel32)), Own(name)));
}

// A registry call of advapi32, by its name as our code writes it (the
// public calls below move it, once). A process that has not loaded advapi32 gets
// it loaded for good, as a module that imports it would have it.
template <typename Proc>
Proc Advapi32(const char* name) {
  HMODULE advapi =
      reinterpret_cast<HMODULE>(const_cast<BYTE*>(LoadedModule(Own("advapi32"), 8, Own(".dll"))));
  if (advapi == nullptr) {
    advapi = ansi::LoadLibraryA("advapi32.dll");
  }
  return advapi != nullptr ? reinterpret_cast<Proc>(ansi::GetProcAddress(advapi, name)) : nullptr;
}

}  // namespace

BOOL GetVersionExA(OSVERSIONINFOEXA* info) {
  auto getVersion = Kernel32<GetVersionExAProc>("GetVersionExA");
  return getVersion != nullptr ? getVersion(reinterpret_cast<::OSVERSIONINFOA*>(info)) : 0;
}

HMODULE LoadLibraryA(LPCSTR fileName) {
  auto load = Kernel32<LoadLibraryAProc>("LoadLibraryA");
  return load != nullptr ? reinterpret_cast<HMODULE>(load(Own(fileName))) : nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  const BYTE* kernel32 = nullptr;
  GetProcAddressProc getProcAddress = SystemGetProcAddress(&kernel32);
  return getProcAddress != nullptr ? reinterpret_cast<FARPROC>(getProcAddress(
                                         reinterpret_cast<::HMODULE>(module), Own(procName)))
                                   : nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  auto freeLibrary = Kernel32<FreeLibraryProc>("FreeLibrary");
  return freeLibrary != nullptr ? freeLibrary(reinterpret_cast<::HMODULE>(module)) : 0;
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, HKEY* result) {
  auto open = Advapi32<RegOpenKeyExAProc>("RegOpenKeyExA");
  return open != nullptr ? open(reinterpret_cast<::HKEY>(key), Own(subKey), options, desired,
                                reinterpret_cast<::HKEY*>(result))
                         : ERROR_PROC_NOT_FOUND;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size) {
  auto query = Advapi32<RegQueryValueExAProc>("RegQueryValueExA");
  return query != nullptr
             ? query(reinterpret_cast<::HKEY>(key), Own(valueName),
                     reinterpret_cast<::DWORD*>(reserved), reinterpret_cast<::DWORD*>(type), data,
                     reinterpret_cast<::DWORD*>(size))
             : ERROR_PROC_NOT_FOUND;
}

LSTATUS RegCloseKey(HKEY key) {
  auto close = Advapi32<RegCloseKeyProc>("RegCloseKey");
  return close != nullptr ? close(reinterpret_cast<::HKEY>(key)) : ERROR_PROC_NOT_FOUND;
}

}  // namespace os::ansi
