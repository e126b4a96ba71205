// The stand-in's cabinet library: FDI's calls, reading the cabinet format
// itself and inflating MSZIP blocks with zlib. Like cabinet.dll on Windows,
// zlib is loaded on the first FDICreate, so a run that expands nothing never
// pays for it.
//
// As on Windows, a file is expanded block by block and each block is written
// as soon as it is expanded, through the caller's calls for everything:
// memory (zlib's too), the cabinet's reads and seeks, the file's writes. A
// block whose checksum is not zero must match it.
//
// Where it knowingly differs from Windows:
// - Only a cabinet that is a set of its own: a file continued from or into a
//   neighbouring cabinet fails with FDIERROR_WRONG_CABINET, and no
//   fdintNEXT_CABINET is sent.
// - Compression "none" and MSZIP only; Quantum and LZX fail with
//   FDIERROR_BAD_COMPR_TYPE.
// - Notifications carry psz1 (psz3 for the cabinet's own path), cb, date,
//   time, attribs, hf, iFolder and pv; setID and iCabinet come from the
//   header.
#include "os/cabinet.h"

#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace os {

namespace {

constexpr BOOL kTrue = 1;
constexpr BOOL kFalse = 0;

// The zlib calls this file makes, found on first use.
struct ZlibCalls {
  decltype(&inflateInit2_) init = nullptr;
  decltype(&::inflate) expand = nullptr;
  decltype(&inflateReset) reset = nullptr;
  decltype(&inflateSetDictionary) setDictionary = nullptr;
  decltype(&inflateEnd) end = nullptr;
};

template <typename Proc>
bool Find(void* library, const char* name, Proc* proc) {
  *proc = reinterpret_cast<Proc>(dlsym(library, name));
  return *proc != nullptr;
}

// Null when zlib cannot be loaded or lacks a call; says once why.
const ZlibCalls* LoadZlib() {
  static ZlibCalls calls;
  void* library = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "stand-in: no cabinet library: %s\n", dlerror());
    return nullptr;
  }
  const bool found = Find(library, "inflateInit2_", &calls.init) &&
                     Find(library, "inflate", &calls.expand) &&
                     Find(library, "inflateReset", &calls.reset) &&
                     Find(library, "inflateSetDictionary", &calls.setDictionary) &&
                     Find(library, "inflateEnd", &calls.end);
  if (!found) {
    std::fprintf(stderr, "stand-in: the cabinet library lacks a call: %s\n", dlerror());
    return nullptr;
  }
  return &calls;
}

const ZlibCalls* Zlib() {
  static const ZlibCalls* const calls = LoadZlib();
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
  *context->erf = ERF{error, 0, kTrue};
  return kFalse;
}

// The format's numbers are little-endian.
unsigned U16(const BYTE* at) { return at[0] | at[1] << 8; }
DWORD U32(const BYTE* at) { return U16(at) | static_cast<DWORD>(U16(at + 2)) << 16; }

// A data block's checksum: the XOR of its bytes taken four at a time, the
// last one to three bytes packed high to low, seeded with the previous run.
DWORD Checksum(const BYTE* data, std::size_t size, DWORD seed) {
  DWORD sum = seed;
  std::size_t at = 0;
  for (; at + 4 <= size; at += 4) {
    sum ^= U32(data + at);
  }
  DWORD tail = 0;
  for (; at < size; ++at) {
    tail = tail << 8 | data[at];
  }
  return sum ^ tail;
}

constexpr DWORD kBlock = 32768;           // the most a data block expands to
constexpr DWORD kMostCompressed = 38912;  // the most a data block may hold (32 KiB + 6 KiB)
constexpr unsigned kFlagPrevious = 0x0001, kFlagNext = 0x0002, kFlagReserve = 0x0004;
constexpr unsigned kCompressNone = 0, kCompressMszip = 1;
constexpr unsigned kContinuedFrom = 0xFFFD;  // iFolder values of a file split across cabinets

// Memory from the caller's pfnalloc, freed with its pfnfree.
class Buffer {
 public:
  Buffer(Context* context, std::size_t size)
      : context_(context), data_(static_cast<BYTE*>(context->alloc(static_cast<ULONG>(size)))) {}
  ~Buffer() {
    if (data_ != nullptr) {
      context_->free(data_);
    }
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  BYTE* Data() const { return data_; }

 private:
  Context* context_;
  BYTE* data_;
};

// The cabinet, open through the caller's pfnopen.
class CabinetFile {
 public:
  CabinetFile(Context* context, const std::string& path) : context_(context) {
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    handle_ = context->open(name.data(), 0x8000 /* _O_BINARY | _O_RDONLY */, 0);
  }
  ~CabinetFile() {
    if (handle_ != -1) {
      context_->close(handle_);
    }
  }
  CabinetFile(const CabinetFile&) = delete;
  CabinetFile& operator=(const CabinetFile&) = delete;

  bool IsOpen() const { return handle_ != -1; }
  bool Read(void* into, UINT size) { return context_->read(handle_, into, size) == size; }
  bool Seek(DWORD to) {
    return context_->seek(handle_, static_cast<LONG>(to), SEEK_SET) == static_cast<LONG>(to);
  }
  bool Skip(UINT size) { return context_->seek(handle_, static_cast<LONG>(size), SEEK_CUR) != -1; }
  // A null-terminated name of at most 255 characters.
  bool ReadName(std::string* name) {
    name->clear();
    char c = 0;
    while (Read(&c, 1)) {
      if (c == '\0') {
        return true;
      }
      if (name->size() == 255) {
        return false;
      }
      name->push_back(c);
    }
    return false;
  }

 private:
  Context* context_;
  INT_PTR handle_ = -1;
};

struct Header {
  unsigned folders = 0;
  unsigned files = 0;
  DWORD firstFile = 0;
  unsigned setId = 0;
  unsigned index = 0;
  unsigned folderReserve = 0;
  unsigned dataReserve = 0;
  std::string nextCabinet;
  std::string nextDisk;
};

struct Folder {
  DWORD firstData = 0;
  unsigned blocks = 0;
  unsigned compression = 0;
};

struct Entry {
  DWORD size = 0;
  DWORD offset = 0;  // in its folder's expanded bytes
  unsigned folder = 0;
  unsigned date = 0;
  unsigned time = 0;
  unsigned attribs = 0;
  std::string name;
};

FDIERROR ReadHeader(CabinetFile* cabinet, Header* header) {
  BYTE fixed[36];
  if (!cabinet->Read(fixed, sizeof fixed) || std::memcmp(fixed, "MSCF", 4) != 0) {
    return FDIERROR_NOT_A_CABINET;
  }
  if (fixed[25] != 1 || fixed[24] != 3) {
    return FDIERROR_UNKNOWN_CABINET_VERSION;
  }
  header->firstFile = U32(fixed + 16);
  header->folders = U16(fixed + 26);
  header->files = U16(fixed + 28);
  const unsigned flags = U16(fixed + 30);
  header->setId = U16(fixed + 32);
  header->index = U16(fixed + 34);
  if ((flags & kFlagReserve) != 0) {
    BYTE sizes[4];
    if (!cabinet->Read(sizes, sizeof sizes) || !cabinet->Skip(U16(sizes))) {
      return FDIERROR_NOT_A_CABINET;
    }
    header->folderReserve = sizes[2];
    header->dataReserve = sizes[3];
  }
  std::string ignored;
  if ((flags & kFlagPrevious) != 0 &&
      !(cabinet->ReadName(&ignored) && cabinet->ReadName(&ignored))) {
    return FDIERROR_NOT_A_CABINET;
  }
  if ((flags & kFlagNext) != 0 &&
      !(cabinet->ReadName(&header->nextCabinet) && cabinet->ReadName(&header->nextDisk))) {
    return FDIERROR_NOT_A_CABINET;
  }
  return FDIERROR_NONE;
}

FDIERROR ReadFolders(CabinetFile* cabinet, const Header& header, std::vector<Folder>* folders) {
  for (unsigned i = 0; i < header.folders; ++i) {
    BYTE fixed[8];
    if (!cabinet->Read(fixed, sizeof fixed) || !cabinet->Skip(header.folderReserve)) {
      return FDIERROR_CORRUPT_CABINET;
    }
    folders->push_back(Folder{U32(fixed), U16(fixed + 4), U16(fixed + 6) & 0x000F});
  }
  return FDIERROR_NONE;
}

FDIERROR ReadEntries(CabinetFile* cabinet, const Header& header, std::vector<Entry>* entries) {
  if (!cabinet->Seek(header.firstFile)) {
    return FDIERROR_CORRUPT_CABINET;
  }
  for (unsigned i = 0; i < header.files; ++i) {
    BYTE fixed[16];
    Entry entry;
    if (!cabinet->Read(fixed, sizeof fixed) || !cabinet->ReadName(&entry.name)) {
      return FDIERROR_CORRUPT_CABINET;
    }
    entry.size = U32(fixed);
    entry.offset = U32(fixed + 4);
    entry.folder = U16(fixed + 8);
    entry.date = U16(fixed + 10);
    entry.time = U16(fixed + 12);
    entry.attribs = U16(fixed + 14);
    entries->push_back(std::move(entry));
  }
  return FDIERROR_NONE;
}

// A folder's expanded bytes, one data block at a time, from its start.
class FolderReader {
 public:
  FolderReader(Context* context, CabinetFile* cabinet, const Header& header, const Folder& folder)
      : cabinet_(cabinet),
        header_(header),
        folder_(folder),
        input_(context, 255 + kMostCompressed),
        output_(context, kBlock) {
    stream_.zalloc = ZlibAllocate;
    stream_.zfree = ZlibFree;
    stream_.opaque = context;
  }
  ~FolderReader() {
    if (inflating_) {
      Zlib()->end(&stream_);
    }
  }
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  // Opens the folder; FDIERROR_NONE when its first block can be read.
  FDIERROR Start() {
    if (input_.Data() == nullptr || output_.Data() == nullptr) {
      return FDIERROR_ALLOC_FAIL;
    }
    if (folder_.compression != kCompressNone && folder_.compression != kCompressMszip) {
      return FDIERROR_BAD_COMPR_TYPE;
    }
    if (folder_.compression == kCompressMszip) {
      if (Zlib()->init(&stream_, -MAX_WBITS, ZLIB_VERSION, sizeof stream_) != Z_OK) {
        return FDIERROR_ALLOC_FAIL;
      }
      inflating_ = true;
    }
    next_ = folder_.firstData;
    return FDIERROR_NONE;
  }

  // The next expanded block into *data and *size; FDIERROR_CORRUPT_CABINET
  // past the folder's last block or where a block is damaged.
  FDIERROR NextBlock(const BYTE** data, DWORD* size) {
    if (read_ == folder_.blocks) {
      return FDIERROR_CORRUPT_CABINET;
    }
    BYTE fixed[8];
    if (!cabinet_->Seek(next_) || !cabinet_->Read(fixed, sizeof fixed)) {
      return FDIERROR_CORRUPT_CABINET;
    }
    const DWORD sum = U32(fixed);
    const unsigned packed = U16(fixed + 4);
    const unsigned expanded = U16(fixed + 6);
    const unsigned reserve = header_.dataReserve;
    if (packed > kMostCompressed || expanded > kBlock ||
        !cabinet_->Read(input_.Data(), static_cast<UINT>(reserve + packed))) {
      return FDIERROR_CORRUPT_CABINET;
    }
    // The sum covers the block's data, then its sizes and reserve.
    BYTE covered[4 + 255];
    std::memcpy(covered, fixed + 4, 4);
    std::memcpy(covered + 4, input_.Data(), reserve);
    if (sum != 0 &&
        Checksum(covered, 4 + reserve, Checksum(input_.Data() + reserve, packed, 0)) != sum) {
      return FDIERROR_CORRUPT_CABINET;
    }
    const BYTE* block = input_.Data() + reserve;
    if (folder_.compression == kCompressNone) {
      if (packed != expanded) {
        return FDIERROR_CORRUPT_CABINET;
      }
      *data = block;
    } else if (!Inflate(block, packed, expanded)) {
      return FDIERROR_CORRUPT_CABINET;
    } else {
      *data = output_.Data();
    }
    *size = expanded;
    next_ += 8 + reserve + packed;
    ++read_;
    return FDIERROR_NONE;
  }

 private:
  // An MSZIP block: "CK", then deflate data that may refer back to the
  // folder's previous block, which is its dictionary.
  bool Inflate(const BYTE* block, unsigned packed, unsigned expanded) {
    if (packed < 2 || block[0] != 'C' || block[1] != 'K') {
      return false;
    }
    const ZlibCalls* zlib = Zlib();
    if (zlib->reset(&stream_) != Z_OK) {
      return false;
    }
    if (read_ > 0 && zlib->setDictionary(&stream_, output_.Data(), lastSize_) != Z_OK) {
      return false;
    }
    stream_.next_in = const_cast<BYTE*>(block + 2);
    stream_.avail_in = packed - 2;
    stream_.next_out = output_.Data();
    stream_.avail_out = kBlock;
    const int result = zlib->expand(&stream_, Z_SYNC_FLUSH);
    const bool whole = (result == Z_STREAM_END || result == Z_OK) && stream_.avail_in == 0 &&
                       kBlock - stream_.avail_out == expanded;
    lastSize_ = expanded;
    return whole;
  }

  static voidpf ZlibAllocate(voidpf opaque, uInt items, uInt size) {
    if (size != 0 && items > 0xFFFFFFFFu / size) {
      return Z_NULL;
    }
    return static_cast<Context*>(opaque)->alloc(items * size);
  }
  static void ZlibFree(voidpf opaque, voidpf address) {
    static_cast<Context*>(opaque)->free(address);
  }

  CabinetFile* cabinet_;
  const Header& header_;
  const Folder& folder_;
  Buffer input_;
  Buffer output_;
  z_stream stream_ = {};
  bool inflating_ = false;
  DWORD next_ = 0;      // where the next block's header is
  unsigned read_ = 0;   // blocks read
  DWORD lastSize_ = 0;  // the previous block's expanded size
};

FDINOTIFICATION Notification(void* user, const Entry& entry, std::string* name) {
  FDINOTIFICATION note = {};
  note.pv = user;
  *name = entry.name;
  note.psz1 = name->data();
  note.cb = static_cast<LONG>(entry.size);
  note.date = static_cast<USHORT>(entry.date);
  note.time = static_cast<USHORT>(entry.time);
  note.attribs = static_cast<USHORT>(entry.attribs);
  note.iFolder = static_cast<USHORT>(entry.folder);
  return note;
}

// One folder's files, in the cabinet's order: each offered to the
// notification callback and, when it gives a handle, written there as its
// blocks are expanded.
class FolderCopy {
 public:
  FolderCopy(Context* context, CabinetFile* cabinet, const Header& header, const Folder& folder,
             PFNFDINOTIFY notify, void* user)
      : context_(context),
        reader_(context, cabinet, header, folder),
        notify_(notify),
        user_(user) {}

  BOOL Copy(const Entry& entry) {
    std::string name;
    FDINOTIFICATION note = Notification(user_, entry, &name);
    const INT_PTR handle = notify_(fdintCOPY_FILE, &note);
    if (handle == -1) {
      return Fail(context_, FDIERROR_USER_ABORT);
    }
    if (handle == 0) {
      return kTrue;
    }
    if (!started_) {
      const FDIERROR started = reader_.Start();
      if (started != FDIERROR_NONE) {
        return Fail(context_, started);
      }
      started_ = true;
    }
    // Files are in folder order; bytes before this one are passed over.
    if (entry.offset < position_) {
      return Fail(context_, FDIERROR_CORRUPT_CABINET);
    }
    for (DWORD left = entry.size; left > 0;) {
      if (available_ == 0) {
        const FDIERROR read = reader_.NextBlock(&block_, &available_);
        if (read != FDIERROR_NONE) {
          return Fail(context_, read);
        }
        blockStart_ = position_;
        continue;
      }
      if (position_ < entry.offset) {
        const DWORD skip = std::min(available_, entry.offset - position_);
        Consume(skip);
        continue;
      }
      const DWORD piece = std::min(available_, left);
      const BYTE* from = block_ + (position_ - blockStart_);
      if (context_->write(handle, const_cast<BYTE*>(from), piece) != piece) {
        return Fail(context_, FDIERROR_TARGET_FILE);
      }
      Consume(piece);
      left -= piece;
    }
    note.hf = handle;
    note.cb = 0;  // no "run after extracting"
    if (notify_(fdintCLOSE_FILE_INFO, &note) == kFalse) {
      return Fail(context_, FDIERROR_TARGET_FILE);
    }
    return kTrue;
  }

 private:
  void Consume(DWORD count) {
    position_ += count;
    available_ -= count;
  }

  Context* context_;
  FolderReader reader_;
  PFNFDINOTIFY notify_;
  void* user_;
  bool started_ = false;
  const BYTE* block_ = nullptr;
  DWORD blockStart_ = 0;  // the folder offset of block_'s first byte
  DWORD available_ = 0;   // bytes of the block not yet consumed
  DWORD position_ = 0;    // the folder offset of the next byte
};

BOOL CopyFiles(Context* context, CabinetFile* cabinet, const std::string& path, PFNFDINOTIFY notify,
               void* user) {
  Header header;
  FDIERROR error = ReadHeader(cabinet, &header);
  std::vector<Folder> folders;
  std::vector<Entry> entries;
  if (error == FDIERROR_NONE) {
    error = ReadFolders(cabinet, header, &folders);
  }
  if (error == FDIERROR_NONE) {
    error = ReadEntries(cabinet, header, &entries);
  }
  if (error != FDIERROR_NONE) {
    return Fail(context, error);
  }

  FDINOTIFICATION info = {};
  std::string cabinetPath = path;
  info.psz1 = header.nextCabinet.data();
  info.psz2 = header.nextDisk.data();
  info.psz3 = cabinetPath.data();
  info.setID = static_cast<USHORT>(header.setId);
  info.iCabinet = static_cast<USHORT>(header.index);
  info.pv = user;
  if (notify(fdintCABINET_INFO, &info) == -1) {
    return Fail(context, FDIERROR_USER_ABORT);
  }

  // Files are grouped by folder in the cabinet's order; a folder's copy
  // lasts while its files follow one another.
  std::unique_ptr<FolderCopy> copy;
  unsigned current = 0;
  for (const Entry& entry : entries) {
    if (entry.folder >= kContinuedFrom) {
      return Fail(context, FDIERROR_WRONG_CABINET);
    }
    if (entry.folder >= folders.size()) {
      return Fail(context, FDIERROR_CORRUPT_CABINET);
    }
    if (copy == nullptr || entry.folder != current) {
      copy.reset();
      copy = std::make_unique<FolderCopy>(context, cabinet, header, folders[entry.folder], notify,
                                          user);
      current = entry.folder;
    }
    if (copy->Copy(entry) == kFalse) {
      return kFalse;
    }
  }
  return kTrue;
}

}  // namespace

HFDI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread,
               PFNWRITE pfnwrite, PFNCLOSE pfnclose, PFNSEEK pfnseek, int /*cpuType*/, ERF* perf) {
  if (Zlib() == nullptr) {
    *perf = ERF{FDIERROR_ALLOC_FAIL, 0, kTrue};
    return nullptr;
  }
  auto* context = static_cast<Context*>(pfnalloc(sizeof(Context)));
  if (context == nullptr) {
    *perf = ERF{FDIERROR_ALLOC_FAIL, 0, kTrue};
    return nullptr;
  }
  *context = Context{pfnalloc, pfnfree, pfnopen, pfnread, pfnwrite, pfnclose, pfnseek, perf};
  return context;
}

BOOL FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int /*flags*/, PFNFDINOTIFY pfnfdin,
             PFNFDIDECRYPT /*pfnfdid*/, void* pvUser) {
  auto* context = static_cast<Context*>(hfdi);
  if (context == nullptr) {
    return kFalse;
  }
  const std::string path = pszCabPath != nullptr ? pszCabPath : "";
  CabinetFile cabinet(context, path + pszCabinet);
  if (!cabinet.IsOpen()) {
    return Fail(context, FDIERROR_CABINET_NOT_FOUND);
  }
  return CopyFiles(context, &cabinet, path, pfnfdin, pvUser);
}

BOOL FDIDestroy(HFDI hfdi) {
  auto* context = static_cast<Context*>(hfdi);
  if (context == nullptr) {
    return kFalse;
  }
  context->free(context);
  return kTrue;
}

}  // namespace os
