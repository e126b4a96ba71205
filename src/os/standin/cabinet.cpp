// The stand-in's cabinet library: FDI's calls over libgcab. Like cabinet.dll
// on Windows, libgcab (and the GLib it brings) is loaded on the first
// FDICreate, so a run that expands nothing never pays for it.
//
// Where it knowingly differs from Windows:
// - FDICopy reads the whole cabinet through the caller's pfnopen, pfnseek and
//   pfnread, then libgcab expands every file the notification callback asked
//   for into memory before the first pfnwrite; Windows writes each block as
//   it is expanded. So a damaged cabinet fails here before anything is
//   written, where Windows may have written the blocks before the damage.
//   FDICopy's result is the same.
// - Only a cabinet that is a set of its own: no fdintNEXT_CABINET, and
//   fdintCABINET_INFO names no next cabinet.
// - Notifications carry psz1, cb, attribs, hf and pv; date and time are 0.
// - The error code: FDIERROR_NOT_A_CABINET when libgcab cannot read the
//   headers, FDIERROR_CORRUPT_CABINET when it cannot expand the data (a
//   block's checksum, a short block, an unknown compression), where Windows
//   tells these apart more finely.
#include "os/cabinet.h"

#include <dlfcn.h>
#include <gio/gio.h>
#include <libgcab.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace os {

namespace {

// The calls of libgcab and GLib this file makes, found on first use.
struct GcabCalls {
  decltype(&g_memory_input_stream_new_from_data) newMemoryStream = nullptr;
  decltype(&g_object_unref) unref = nullptr;
  decltype(&g_error_free) freeError = nullptr;
  decltype(&g_bytes_get_data) bytesData = nullptr;
  decltype(&gcab_cabinet_new) newCabinet = nullptr;
  decltype(&gcab_cabinet_load) load = nullptr;
  decltype(&gcab_cabinet_extract) extract = nullptr;
  decltype(&gcab_file_get_bytes) fileBytes = nullptr;
  decltype(&gcab_file_get_name) fileName = nullptr;
  decltype(&gcab_file_get_size) fileSize = nullptr;
  decltype(&gcab_file_get_attributes) fileAttributes = nullptr;
};

template <typename Proc>
bool Find(void* library, const char* name, Proc* proc) {
  *proc = reinterpret_cast<Proc>(dlsym(library, name));
  return *proc != nullptr;
}

// Null when libgcab cannot be loaded or lacks a call; says once why.
const GcabCalls* LoadGcab() {
  static GcabCalls calls;
  // libgcab's runtime name; GLib and GIO come with it.
  void* library = dlopen("libgcab-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "stand-in: no cabinet library: %s\n", dlerror());
    return nullptr;
  }
  const bool found = Find(library, "g_memory_input_stream_new_from_data", &calls.newMemoryStream) &&
                     Find(library, "g_object_unref", &calls.unref) &&
                     Find(library, "g_error_free", &calls.freeError) &&
                     Find(library, "g_bytes_get_data", &calls.bytesData) &&
                     Find(library, "gcab_cabinet_new", &calls.newCabinet) &&
                     Find(library, "gcab_cabinet_load", &calls.load) &&
                     Find(library, "gcab_cabinet_extract", &calls.extract) &&
                     Find(library, "gcab_file_get_bytes", &calls.fileBytes) &&
                     Find(library, "gcab_file_get_name", &calls.fileName) &&
                     Find(library, "gcab_file_get_size", &calls.fileSize) &&
                     Find(library, "gcab_file_get_attributes", &calls.fileAttributes);
  if (!found) {
    std::fprintf(stderr, "stand-in: the cabinet library lacks a call: %s\n", dlerror());
    return nullptr;
  }
  return &calls;
}

const GcabCalls* Gcab() {
  static const GcabCalls* const calls = LoadGcab();
  return calls;
}

// An FDI context: the caller's calls and error record.
struct Context {
  PFNALLOC alloc;
  PFNFREE free;
  PFNOPEN open;
  PFNREAD read;
  PFNWRITE write;
  PFNCLOSE close;
  PFNSEEK seek;
  ERF* erf;
};

BOOL Fail(Context* context, FDIERROR error) {
  *context->erf = ERF{error, 0, TRUE};
  return FALSE;
}

// The cabinet's bytes, read through the caller's calls into memory that the
// caller's pfnalloc gave; empty when it cannot be opened or read whole.
class CabinetBytes {
 public:
  CabinetBytes(Context* context, const std::string& name) : context_(context) {
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    const INT_PTR file = context->open(path.data(), 0x8000 /* _O_BINARY | _O_RDONLY */, 0);
    if (file == -1) {
      return;
    }
    const LONG size = context->seek(file, 0, SEEK_END);
    if (size > 0 && context->seek(file, 0, SEEK_SET) == 0) {
      data_ = context->alloc(static_cast<ULONG>(size));
      if (data_ != nullptr &&
          context->read(file, data_, static_cast<UINT>(size)) == static_cast<UINT>(size)) {
        size_ = static_cast<UINT>(size);
      }
    }
    context->close(file);
  }
  ~CabinetBytes() {
    if (data_ != nullptr) {
      context_->free(data_);
    }
  }
  CabinetBytes(const CabinetBytes&) = delete;
  CabinetBytes& operator=(const CabinetBytes&) = delete;

  const void* Data() const { return data_; }
  UINT Size() const { return size_; }

 private:
  Context* context_;
  void* data_ = nullptr;
  UINT size_ = 0;
};

// One FDICopy: the notification callback's answers for each file, in the
// cabinet's order.
struct Copy {
  PFNFDINOTIFY notify;
  void* user;
  const GcabCalls* gcab;
  std::vector<std::pair<GCabFile*, INT_PTR>> chosen;
  bool aborted = false;
};

FDINOTIFICATION Notification(const Copy& copy, GCabFile* file, std::string* name) {
  FDINOTIFICATION note = {};
  note.pv = copy.user;
  if (file != nullptr) {
    *name = copy.gcab->fileName(file);
    note.psz1 = name->data();
    note.cb = static_cast<LONG>(copy.gcab->fileSize(file));
    note.attribs = static_cast<USHORT>(copy.gcab->fileAttributes(file));
  }
  return note;
}

// libgcab asks whether to expand each file: the notification callback says.
gboolean ChooseFile(GCabFile* file, gpointer data) {
  auto* copy = static_cast<Copy*>(data);
  if (copy->aborted) {
    return FALSE;
  }
  std::string name;
  FDINOTIFICATION note = Notification(*copy, file, &name);
  const INT_PTR answer = copy->notify(fdintCOPY_FILE, &note);
  if (answer == -1) {
    copy->aborted = true;
    return FALSE;
  }
  if (answer == 0) {
    return FALSE;
  }
  copy->chosen.emplace_back(file, answer);
  return TRUE;
}

// FDI hands an expanded file on in pieces of at most one data block.
constexpr std::size_t kBlock = 32768;

BOOL WriteChosen(Context* context, Copy* copy, GCabFile* file, INT_PTR handle) {
  GBytes* bytes = copy->gcab->fileBytes(file);
  gsize size = 0;
  const auto* data =
      static_cast<const char*>(bytes != nullptr ? copy->gcab->bytesData(bytes, &size) : nullptr);
  for (gsize done = 0; done < size;) {
    const UINT piece = static_cast<UINT>(size - done < kBlock ? size - done : kBlock);
    if (context->write(handle, const_cast<char*>(data + done), piece) != piece) {
      return Fail(context, FDIERROR_TARGET_FILE);
    }
    done += piece;
  }
  std::string name;
  FDINOTIFICATION note = Notification(*copy, file, &name);
  note.hf = handle;
  if (copy->notify(fdintCLOSE_FILE_INFO, &note) == FALSE) {
    return Fail(context, FDIERROR_TARGET_FILE);
  }
  return TRUE;
}

BOOL Expand(Context* context, Copy* copy, GCabCabinet* cabinet) {
  GError* error = nullptr;
  if (copy->gcab->extract(cabinet, nullptr, ChooseFile, nullptr, copy, nullptr, &error) == FALSE) {
    copy->gcab->freeError(error);
    return Fail(context, copy->aborted ? FDIERROR_USER_ABORT : FDIERROR_CORRUPT_CABINET);
  }
  if (copy->aborted) {
    return Fail(context, FDIERROR_USER_ABORT);
  }
  for (const auto& [file, handle] : copy->chosen) {
    if (WriteChosen(context, copy, file, handle) == FALSE) {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

HFDI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread,
               PFNWRITE pfnwrite, PFNCLOSE pfnclose, PFNSEEK pfnseek, int /*cpuType*/, ERF* perf) {
  if (Gcab() == nullptr) {
    *perf = ERF{FDIERROR_ALLOC_FAIL, 0, TRUE};
    return nullptr;
  }
  auto* context = static_cast<Context*>(pfnalloc(sizeof(Context)));
  if (context == nullptr) {
    *perf = ERF{FDIERROR_ALLOC_FAIL, 0, TRUE};
    return nullptr;
  }
  *context = Context{pfnalloc, pfnfree, pfnopen, pfnread, pfnwrite, pfnclose, pfnseek, perf};
  return context;
}

BOOL FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int /*flags*/, PFNFDINOTIFY pfnfdin,
             PFNFDIDECRYPT /*pfnfdid*/, void* pvUser) {
  auto* context = static_cast<Context*>(hfdi);
  if (context == nullptr) {
    return FALSE;
  }
  const GcabCalls* gcab = Gcab();
  const CabinetBytes bytes(context,
                           std::string(pszCabPath != nullptr ? pszCabPath : "") + pszCabinet);
  if (bytes.Data() == nullptr || bytes.Size() == 0) {
    return Fail(context, FDIERROR_CABINET_NOT_FOUND);
  }
  GInputStream* stream = gcab->newMemoryStream(bytes.Data(), bytes.Size(), nullptr);
  GCabCabinet* cabinet = gcab->newCabinet();
  GError* error = nullptr;
  BOOL result = FALSE;
  Copy copy{pfnfdin, pvUser, gcab, {}};
  if (gcab->load(cabinet, stream, nullptr, &error) == FALSE) {
    gcab->freeError(error);
    result = Fail(context, FDIERROR_NOT_A_CABINET);
  } else {
    FDINOTIFICATION note = Notification(copy, nullptr, nullptr);
    if (pfnfdin(fdintCABINET_INFO, &note) == -1) {
      result = Fail(context, FDIERROR_USER_ABORT);
    } else {
      result = Expand(context, &copy, cabinet);
    }
  }
  gcab->unref(cabinet);
  gcab->unref(stream);
  return result;
}

BOOL FDIDestroy(HFDI hfdi) {
  auto* context = static_cast<Context*>(hfdi);
  if (context == nullptr) {
    return FALSE;
  }
  context->free(context);
  return TRUE;
}

}  // namespace os
