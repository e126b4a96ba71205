// Cabinet expansion, forwarded to the system's cabinet library. The library
// is loaded on first use, by its full path in the system folder: a
// cabinet.dll beside setup.exe (a download folder, say) is never the one
// loaded.
#include "os/cabinet.h"

#include <windows.h>
// Included after <windows.h>, which it needs.
#include <fdi.h>

#include <cstddef>
#include <string>
#include <type_traits>

namespace os {

// The seam's records are Windows' own, so they go to the library as they
// are.
static_assert(sizeof(ERF) == sizeof(::ERF));
static_assert(offsetof(ERF, fError) == offsetof(::ERF, fError));
static_assert(sizeof(FDINOTIFICATION) == sizeof(::FDINOTIFICATION));
static_assert(offsetof(FDINOTIFICATION, cb) == offsetof(::FDINOTIFICATION, cb));
static_assert(offsetof(FDINOTIFICATION, psz1) == offsetof(::FDINOTIFICATION, psz1));
static_assert(offsetof(FDINOTIFICATION, pv) == offsetof(::FDINOTIFICATION, pv));
static_assert(offsetof(FDINOTIFICATION, hf) == offsetof(::FDINOTIFICATION, hf));
static_assert(offsetof(FDINOTIFICATION, attribs) == offsetof(::FDINOTIFICATION, attribs));
static_assert(offsetof(FDINOTIFICATION, iFolder) == offsetof(::FDINOTIFICATION, iFolder));
static_assert(offsetof(FDINOTIFICATION, fdie) == offsetof(::FDINOTIFICATION, fdie));
static_assert(FDIERROR_USER_ABORT == static_cast<int>(::FDIERROR_USER_ABORT));
static_assert(fdintENUMERATE == static_cast<int>(::fdintENUMERATE));
// The library calls the caller's functions as DIAMONDAPI (__cdecl), which is
// what the seam's types say; Pass below only respells their integer types.
static_assert(std::is_same_v<PFNALLOC, void*(DIAMONDAPI*)(ULONG)>);
static_assert(std::is_same_v<PFNSEEK, LONG(DIAMONDAPI*)(INT_PTR, LONG, int)>);
static_assert(
    std::is_same_v<PFNFDINOTIFY, INT_PTR(DIAMONDAPI*)(FDINOTIFICATIONTYPE, FDINOTIFICATION*)>);

namespace {

struct CabinetCalls {
  decltype(&::FDICreate) create = nullptr;
  decltype(&::FDICopy) copy = nullptr;
  decltype(&::FDIDestroy) destroy = nullptr;
};

template <typename Proc>
void Find(::HMODULE library, const char* name, Proc* proc) {
  // GetProcAddress hands out a generic pointer; its real type is Proc.
  *proc = reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
}

CabinetCalls LoadCabinet() {
  CabinetCalls calls;
  wchar_t folder[MAX_PATH];
  const ::UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return calls;
  }
  const std::wstring path = std::wstring(folder, length) + L"\\cabinet.dll";
  ::HMODULE library = ::LoadLibraryW(path.c_str());
  if (library == nullptr) {
    return calls;
  }
  // Kept loaded for the rest of the run.
  Find(library, "FDICreate", &calls.create);
  Find(library, "FDICopy", &calls.copy);
  Find(library, "FDIDestroy", &calls.destroy);
  if (calls.create == nullptr || calls.copy == nullptr || calls.destroy == nullptr) {
    calls = CabinetCalls();
  }
  return calls;
}

const CabinetCalls& Cabinet() {
  static const CabinetCalls calls = LoadCabinet();
  return calls;
}

// The seam's callback types differ from the library's only in how the same
// 32-bit integers are spelled (int against long), so they are passed on
// as they are.
template <typename Native, typename Ours>
Native Pass(Ours callback) {
  return reinterpret_cast<Native>(reinterpret_cast<void (*)()>(callback));
}

}  // namespace

HFDI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread,
               PFNWRITE pfnwrite, PFNCLOSE pfnclose, PFNSEEK pfnseek, int cpuType, ERF* perf) {
  const CabinetCalls& cabinet = Cabinet();
  if (cabinet.create == nullptr) {
    *perf = ERF{FDIERROR_ALLOC_FAIL, 0, TRUE};
    return nullptr;
  }
  return cabinet.create(Pass<::PFNALLOC>(pfnalloc), Pass<::PFNFREE>(pfnfree),
                        Pass<::PFNOPEN>(pfnopen), Pass<::PFNREAD>(pfnread),
                        Pass<::PFNWRITE>(pfnwrite), Pass<::PFNCLOSE>(pfnclose),
                        Pass<::PFNSEEK>(pfnseek), cpuType, reinterpret_cast<::ERF*>(perf));
}

BOOL FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int flags, PFNFDINOTIFY pfnfdin,
             PFNFDIDECRYPT pfnfdid, void* pvUser) {
  const CabinetCalls& cabinet = Cabinet();
  if (cabinet.copy == nullptr) {
    return FALSE;
  }
  return cabinet.copy(hfdi, pszCabinet, pszCabPath, flags, Pass<::PFNFDINOTIFY>(pfnfdin),
                      Pass<::PFNFDIDECRYPT>(pfnfdid), pvUser);
}

BOOL FDIDestroy(HFDI hfdi) {
  const CabinetCalls& cabinet = Cabinet();
  return cabinet.destroy != nullptr ? cabinet.destroy(hfdi) : FALSE;
}

}  // namespace os
