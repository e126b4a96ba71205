// Cabinet expansion: the file decompression interface (FDI) of the system's
// cabinet library, cabinet.dll. Only what expanding a cabinet that the
// program carries needs: create a context with the caller's memory and file
// callbacks, copy out the cabinet's files through the notification callback,
// destroy the context. Names, values and layouts are Windows' own.
//
// The library is loaded on the first FDICreate. When it cannot be loaded,
// FDICreate returns null with FDIERROR_ALLOC_FAIL in the error record.
#pragma once

#include "os/types.h"

namespace os {

using INT_PTR = std::intptr_t;
using USHORT = std::uint16_t;
using ULONG = std::uint32_t;

using HFDI = void*;

// The error record every FDI call fills on failure.
struct ERF {
  int erfOper;  // an FDIERROR
  int erfType;  // the C runtime's errno where there is one, else 0
  BOOL fError;
};
static_assert(sizeof(ERF) == 12);

enum FDIERROR : int {
  FDIERROR_NONE,
  FDIERROR_CABINET_NOT_FOUND,
  FDIERROR_NOT_A_CABINET,
  FDIERROR_UNKNOWN_CABINET_VERSION,
  FDIERROR_CORRUPT_CABINET,
  FDIERROR_ALLOC_FAIL,
  FDIERROR_BAD_COMPR_TYPE,
  FDIERROR_MDI_FAIL,
  FDIERROR_TARGET_FILE,
  FDIERROR_RESERVE_MISMATCH,
  FDIERROR_WRONG_CABINET,
  FDIERROR_USER_ABORT,
};

enum FDINOTIFICATIONTYPE : int {
  fdintCABINET_INFO,
  fdintPARTIAL_FILE,
  fdintCOPY_FILE,
  fdintCLOSE_FILE_INFO,
  fdintNEXT_CABINET,
  fdintENUMERATE,
};

// What a notification is about. For fdintCOPY_FILE: psz1 the file's name in
// the cabinet, cb its expanded size; the callback answers with the handle to
// write it to, 0 to skip it or -1 to stop. For fdintCLOSE_FILE_INFO: hf that
// handle, which the callback closes (FDI does not), answering TRUE, or FALSE
// to fail the copy. pv is FDICopy's pvUser throughout.
struct FDINOTIFICATION {
  LONG cb;
  char* psz1;
  char* psz2;
  char* psz3;
  void* pv;
  INT_PTR hf;
  USHORT date;
  USHORT time;
  USHORT attribs;
  USHORT setID;
  USHORT iCabinet;
  USHORT iFolder;
  FDIERROR fdie;
};
static_assert(sizeof(FDINOTIFICATION) == WindowsSize(40, 64));

// The caller's memory and file calls. FDI opens the cabinet by the name
// given to FDICopy (path and name joined) with pfnopen and reads it with
// pfnread and pfnseek; it writes an expanded file with pfnwrite to the handle
// the notification callback gave. A read or write that returns less than cb
// fails the copy; pfnopen fails with -1, pfnseek with -1. pfnseek's origins
// are the C library's SEEK_SET, SEEK_CUR and SEEK_END (0, 1, 2 on both).
using PFNALLOC = void*(OS_CDECL*)(ULONG cb);
using PFNFREE = void(OS_CDECL*)(void* pv);
using PFNOPEN = INT_PTR(OS_CDECL*)(char* pszFile, int oflag, int pmode);
using PFNREAD = UINT(OS_CDECL*)(INT_PTR hf, void* pv, UINT cb);
using PFNWRITE = UINT(OS_CDECL*)(INT_PTR hf, void* pv, UINT cb);
using PFNCLOSE = int(OS_CDECL*)(INT_PTR hf);
using PFNSEEK = LONG(OS_CDECL*)(INT_PTR hf, LONG dist, int seektype);
using PFNFDINOTIFY = INT_PTR(OS_CDECL*)(FDINOTIFICATIONTYPE fdint, FDINOTIFICATION* pfdin);
// Decryption is not used; FDICopy takes null for it.
struct FDIDECRYPT;
using PFNFDIDECRYPT = int(OS_CDECL*)(FDIDECRYPT* pfdid);

inline constexpr int cpuUNKNOWN = -1;

HFDI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread,
               PFNWRITE pfnwrite, PFNCLOSE pfnclose, PFNSEEK pfnseek, int cpuType, ERF* perf);
// Expands the files of the cabinet pszCabPath + pszCabinet; TRUE when every
// file the notification callback asked for was written whole. flags is 0.
BOOL FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int flags, PFNFDINOTIFY pfnfdin,
             PFNFDIDECRYPT pfnfdid, void* pvUser);
BOOL FDIDestroy(HFDI hfdi);

}  // namespace os
