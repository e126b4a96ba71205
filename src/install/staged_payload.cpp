#include "install/staged_payload.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/module.h"
#include "os/cabinet.h"
#include "os/files.h"
#include "os/process.h"
#include "os/resources.h"
#include "platform/files.h"
#include "platform/sha256.h"

namespace vt {

namespace {

// The expanded size of a cabinet's one folder, added up from its data
// blocks' headers, which the blocks' checksums cover. FDI takes a file's size
// from the file's entry, which nothing covers: a damaged entry would pass as
// a shorter file. -1 when the cabinet is not one folder of a set of one
// (all we build), or its headers do not add up.
long long FolderSize(const os::BYTE* cabinet, os::DWORD size) {
  auto u16 = [&](std::size_t at) -> long long {
    return at + 2 <= size ? cabinet[at] | cabinet[at + 1] << 8 : -1;
  };
  auto u32 = [&](std::size_t at) -> long long {
    return at + 4 <= size ? u16(at) | u16(at + 2) << 16 : -1;
  };
  // The header: the cabinet's size, one folder, no neighbouring cabinets.
  constexpr int kPrevious = 0x0001, kNext = 0x0002, kReserve = 0x0004;
  const long long flags = u16(30);
  if (u32(8) != size || u16(26) != 1 || flags < 0 || (flags & (kPrevious | kNext)) != 0) {
    return -1;
  }
  std::size_t folder = 36;
  long long dataReserve = 0;
  if ((flags & kReserve) != 0) {
    const long long headerReserve = u16(36);
    dataReserve = folder + 4 <= size ? cabinet[39] : -1;
    folder = 40 + static_cast<std::size_t>(headerReserve < 0 ? size : headerReserve);
  }
  long long block = u32(folder);
  const long long blocks = u16(folder + 4);
  long long total = 0;
  for (long long i = 0; i < blocks && block >= 0 && dataReserve >= 0; ++i) {
    const long long packed = u16(static_cast<std::size_t>(block) + 4);
    const long long expanded = u16(static_cast<std::size_t>(block) + 6);
    if (packed < 0 || expanded < 0) {
      return -1;
    }
    total += expanded;
    block += 8 + dataReserve + packed;
  }
  return block >= 0 && block <= size && dataReserve >= 0 && blocks > 0 ? total : -1;
}

// Expanding a cabinet held in memory into one open file. FDI reaches the
// cabinet only through a name that it opens with our callbacks, so the name
// is the address of the Expansion; every handle FDI holds is a Stream.
struct Expansion;

struct Stream {
  Expansion* expansion;
  bool cabinet;  // an open of the cabinet; else the expanded file
  os::DWORD position;
};

struct Expansion {
  const char* cabinet;
  os::DWORD cabinetSize;
  os::HANDLE file;
  Stream output{this, false, 0};
  int files = 0;           // files in the cabinet FDI offered
  os::LONG expected = -1;  // the size of the file FDI offered
  os::DWORD written = 0;   // bytes of it written
  bool writeFailed = false;
  bool closed = false;  // FDI handed the whole file over
};

Stream* StreamOf(os::INT_PTR handle) { return reinterpret_cast<Stream*>(handle); }

void* Allocate(os::ULONG size) { return std::malloc(size); }
void Free(void* block) { std::free(block); }

os::INT_PTR Open(char* name, int /*flags*/, int /*mode*/) {
  std::uintptr_t address = 0;
  const char* end = name + std::strlen(name);
  if (std::from_chars(name, end, address, 16).ptr != end || address == 0) {
    return -1;
  }
  auto* stream = new (std::nothrow) Stream{reinterpret_cast<Expansion*>(address), true, 0};
  return stream != nullptr ? reinterpret_cast<os::INT_PTR>(stream) : -1;
}

os::UINT Read(os::INT_PTR handle, void* buffer, os::UINT count) {
  Stream* stream = StreamOf(handle);
  if (!stream->cabinet) {
    return static_cast<os::UINT>(-1);
  }
  const os::DWORD left = stream->expansion->cabinetSize - stream->position;
  const os::UINT taken = count < left ? count : left;
  std::memcpy(buffer, stream->expansion->cabinet + stream->position, taken);
  stream->position += taken;
  return taken;
}

os::UINT Write(os::INT_PTR handle, void* buffer, os::UINT count) {
  Stream* stream = StreamOf(handle);
  Expansion* expansion = stream->expansion;
  os::DWORD done = 0;
  if (stream->cabinet || os::WriteFile(expansion->file, buffer, count, &done, nullptr) == 0) {
    expansion->writeFailed = true;
    return static_cast<os::UINT>(-1);
  }
  expansion->written += done;
  // A short write (a full disk) fails the copy, and says it was the write.
  expansion->writeFailed = done != count;
  return done;
}

int Close(os::INT_PTR handle) {
  // The expanded file is ours to close, not FDI's.
  Stream* stream = StreamOf(handle);
  if (stream->cabinet) {
    delete stream;
  }
  return 0;
}

os::LONG Seek(os::INT_PTR handle, os::LONG distance, int origin) {
  Stream* stream = StreamOf(handle);
  if (!stream->cabinet) {
    return -1;
  }
  const long long size = stream->expansion->cabinetSize;
  const long long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? stream->position : size;
  const long long target = base + distance;
  if (target < 0 || target > size) {
    return -1;
  }
  stream->position = static_cast<os::DWORD>(target);
  return static_cast<os::LONG>(target);
}

os::INT_PTR Notify(os::FDINOTIFICATIONTYPE type, os::FDINOTIFICATION* note) {
  auto* expansion = static_cast<Expansion*>(note->pv);
  switch (type) {
    case os::fdintCOPY_FILE:
      // A payload's cabinet holds the one file; anything more is not ours.
      if (++expansion->files > 1) {
        return -1;
      }
      expansion->expected = note->cb;
      return reinterpret_cast<os::INT_PTR>(&expansion->output);
    case os::fdintCLOSE_FILE_INFO:
      expansion->closed = true;
      return 1;  // TRUE: go on
    default:
      return 0;
  }
}

// A private name in folder, new each call: the process's id and a count, so
// that no other install's file and no leftover can be taken for ours.
Text PrivateName(const Text& folder) {
  static unsigned count = 0;
  return folder + kStagedFilePrefix + DecimalText(os::GetCurrentProcessId()) + u"-" +
         DecimalText(++count) + u".tmp";
}

// Creates a new file of a private name in folder that nobody else may open
// while we write it. Names left by an install that was killed are skipped.
os::HANDLE CreatePrivateFile(const Text& folder, Text* path) {
  constexpr int kTries = 64;
  for (int i = 0; i < kTries; ++i) {
    *path = PrivateName(folder);
    os::HANDLE file = os::CreateFileW(path->c_str(), os::GENERIC_WRITE, 0, nullptr, os::CREATE_NEW,
                                      os::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != os::INVALID_HANDLE_VALUE) {
      return file;
    }
    if (os::GetLastError() != os::ERROR_FILE_EXISTS) {
      break;
    }
  }
  path->clear();
  return os::INVALID_HANDLE_VALUE;
}

// The digest the build recorded for payload id: 64 lower-case hexadecimal
// digits in the resource (id, "PAYLOADDIGEST"); empty when there is none.
Text RecordedDigest(os::WORD id) {
  os::DWORD size = 0;
  const os::BYTE* bytes =
      LoadResourceBytes(OwnModule(), os::MakeIntResource(id), u"PAYLOADDIGEST", &size);
  Text digest;
  for (os::DWORD i = 0; bytes != nullptr && i < size && bytes[i] > u' '; ++i) {
    digest.push_back(static_cast<char16_t>(bytes[i]));
  }
  return digest;
}

}  // namespace

StagedPayload::~StagedPayload() {
  if (!path_.empty()) {
    os::DeleteFileW(path_.c_str());
  }
}

Staging StagedPayload::Write(const Text& folder, os::WORD id, const Text& type) {
  if (!path_.empty()) {
    return Staging::kNotCreated;
  }
  os::HRSRC found = os::FindResourceW(OwnModule(), os::MakeIntResource(id), type.c_str());
  os::DWORD size = 0;
  if (FoundResourceBytes(OwnModule(), found, &size) == nullptr) {
    return Staging::kNoPayload;
  }
  os::HANDLE file = CreatePrivateFile(folder, &path_);
  if (file == os::INVALID_HANDLE_VALUE) {
    return Staging::kNotCreated;
  }
  const Staging written =
      PayloadsAreCabinets() ? ExpandResourceToFile(found, file) : WriteResourceToFile(found, file);
  const bool closed = os::CloseHandle(file) != 0;
  return written == Staging::kWritten && !closed ? Staging::kNotWritten : written;
}

bool StagedPayload::Place(const Text& target) {
  if (path_.empty() ||
      os::MoveFileExW(path_.c_str(), target.c_str(), os::MOVEFILE_REPLACE_EXISTING) == 0) {
    return false;
  }
  path_.clear();
  return true;
}

DigestCheck::DigestCheck(const Text& path, os::WORD id)
    : file_(os::CreateFileW(path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, nullptr,
                            os::OPEN_EXISTING, 0, nullptr)) {
  const Text recorded = RecordedDigest(id);
  if (file_ == os::INVALID_HANDLE_VALUE || recorded.size() != 64) {
    return;
  }
  Sha256 hash;
  std::vector<char> buffer(std::size_t{64} * 1024);
  os::DWORD got = 0;
  bool read = true;
  while ((read = os::ReadFile(file_, buffer.data(), static_cast<os::DWORD>(buffer.size()), &got,
                              nullptr) != 0) &&
         got > 0) {
    hash.Update(buffer.data(), got);
  }
  matches_ = read && HexDigest(hash.Finish()) == recorded;
  if (!matches_) {
    // The caller's step reports the failure; a file that read as it should
    // have but differs leaves no error of its own.
    os::SetLastError(os::ERROR_INVALID_DATA);
  }
}

DigestCheck::~DigestCheck() { Release(); }

void DigestCheck::Release() {
  if (file_ != os::INVALID_HANDLE_VALUE) {
    os::CloseHandle(file_);
    file_ = os::INVALID_HANDLE_VALUE;
  }
}

os::DWORD ResourceSize(os::WORD id, const Text& type) {
  os::HMODULE module = OwnModule();
  os::HRSRC found = os::FindResourceW(module, os::MakeIntResource(id), type.c_str());
  return found != nullptr ? os::SizeofResource(module, found) : 0;
}

bool PayloadsAreCabinets() {
  return os::FindResourceW(OwnModule(), u"CABINET", u"PAYLOADS") != nullptr;
}

Staging WriteResourceToFile(os::HRSRC resource, os::HANDLE file) {
  os::DWORD size = 0;
  const os::BYTE* data = FoundResourceBytes(OwnModule(), resource, &size);
  if (data == nullptr) {
    return Staging::kNoPayload;
  }
  // A truncated payload would only fail much later, when the library is
  // loaded, with a message that blames the file; report it here instead.
  os::DWORD written = 0;
  const bool complete = os::WriteFile(file, data, size, &written, nullptr) != 0 && written == size;
  return complete ? Staging::kWritten : Staging::kNotWritten;
}

Staging ExpandResourceToFile(os::HRSRC resource, os::HANDLE file) {
  os::DWORD size = 0;
  const os::BYTE* cabinet = FoundResourceBytes(OwnModule(), resource, &size);
  if (cabinet == nullptr) {
    return Staging::kNoPayload;
  }
  Expansion expansion{reinterpret_cast<const char*>(cabinet), size, file};
  os::ERF error = {};
  os::HFDI context =
      os::FDICreate(Allocate, Free, Open, Read, Write, Close, Seek, os::cpuUNKNOWN, &error);
  bool copied = false;
  if (context != nullptr) {
    // The cabinet's name: the expansion's address, in hexadecimal.
    char name[2 * sizeof(std::uintptr_t) + 1] = {};
    std::to_chars(name, name + sizeof name - 1, reinterpret_cast<std::uintptr_t>(&expansion), 16);
    char noPath[1] = {};
    copied = os::FDICopy(context, name, noPath, 0, Notify, nullptr, &expansion) != 0;
    os::FDIDestroy(context);
  }
  if (expansion.writeFailed) {
    return Staging::kNotWritten;
  }
  // The one file, whole: as many bytes as its entry says and its folder
  // holds, and some.
  const bool complete = copied && expansion.files == 1 && expansion.closed &&
                        expansion.expected > 0 &&
                        expansion.written == static_cast<os::DWORD>(expansion.expected) &&
                        FolderSize(cabinet, size) == expansion.expected;
  return complete ? Staging::kWritten : Staging::kDamaged;
}

}  // namespace vt
