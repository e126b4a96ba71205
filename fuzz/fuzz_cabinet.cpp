// The stand-in's cabinet library: the input is a cabinet, expanded through
// FDI's calls with every file the notification offers taken.
//
// A damaged cabinet (headers cut short, offsets past the end, wrong
// checksums, bad deflate data, blocks that expand to too much or too little)
// must fail the copy or expand cleanly; never read outside the input (the
// reads go through our callbacks, which check their bounds), never hand a
// file more bytes than its entry says, never say a file is whole when it is
// not, and give back every byte it took from the caller's allocator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "fuzz_input.h"
#include "os/cabinet.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
};

// Handles: 1 is the cabinet; files get 100, 101, ...
struct Run {
  Input input;
  std::size_t position = 0;
  bool cabinetOpen = false;
  struct File {
    os::LONG expected;
    os::LONG written = 0;
    bool closed = false;
  };
  std::map<os::INT_PTR, File> files;
  os::INT_PTR nextHandle = 100;
  long allocations = 0;
};

Run* current = nullptr;

void* Allocate(os::ULONG size) {
  ++current->allocations;
  return std::malloc(size != 0 ? size : 1);
}
void Free(void* memory) {
  --current->allocations;
  std::free(memory);
}
os::INT_PTR Open(char*, int, int) {
  FUZZ_CHECK(!current->cabinetOpen);
  current->cabinetOpen = true;
  current->position = 0;
  return 1;
}
os::UINT Read(os::INT_PTR handle, void* into, os::UINT count) {
  FUZZ_CHECK(handle == 1);
  const std::size_t left = current->input.size - current->position;
  const std::size_t taken = count < left ? count : left;
  std::memcpy(into, current->input.data + current->position, taken);
  current->position += taken;
  return static_cast<os::UINT>(taken);
}
os::UINT Write(os::INT_PTR handle, void*, os::UINT count) {
  auto found = current->files.find(handle);
  FUZZ_CHECK(found != current->files.end() && !found->second.closed);
  found->second.written += static_cast<os::LONG>(count);
  // Never more than the entry says.
  FUZZ_CHECK(found->second.written <= found->second.expected);
  return count;
}
int Close(os::INT_PTR handle) {
  FUZZ_CHECK(handle == 1 && current->cabinetOpen);
  current->cabinetOpen = false;
  return 0;
}
os::LONG Seek(os::INT_PTR handle, os::LONG distance, int origin) {
  FUZZ_CHECK(handle == 1);
  long long base = origin == SEEK_SET   ? 0
                   : origin == SEEK_CUR ? static_cast<long long>(current->position)
                                        : static_cast<long long>(current->input.size);
  const long long to = base + distance;
  if (to < 0 || to > static_cast<long long>(current->input.size)) {
    return -1;
  }
  current->position = static_cast<std::size_t>(to);
  return static_cast<os::LONG>(to);
}

os::INT_PTR Notify(os::FDINOTIFICATIONTYPE type, os::FDINOTIFICATION* note) {
  switch (type) {
    case os::fdintCOPY_FILE: {
      FUZZ_CHECK(note->psz1 != nullptr && std::strlen(note->psz1) <= 255);
      if (note->cb < 0) {
        return 0;  // a size no file has: passed over
      }
      const os::INT_PTR handle = current->nextHandle++;
      current->files[handle] = Run::File{note->cb};
      return handle;
    }
    case os::fdintCLOSE_FILE_INFO: {
      auto found = current->files.find(note->hf);
      FUZZ_CHECK(found != current->files.end() && !found->second.closed);
      // Whole when it is said to be.
      FUZZ_CHECK(found->second.written == found->second.expected);
      found->second.closed = true;
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Run run;
  run.input = Input{data, size};
  current = &run;
  os::ERF error = {};
  os::HFDI context =
      os::FDICreate(Allocate, Free, Open, Read, Write, Close, Seek, os::cpuUNKNOWN, &error);
  FUZZ_CHECK(context != nullptr);
  char name[] = "cabinet";
  char path[] = "";
  const os::BOOL copied = os::FDICopy(context, name, path, 0, Notify, nullptr, nullptr);
  FUZZ_CHECK(os::FDIDestroy(context) != 0);
  FUZZ_CHECK(!run.cabinetOpen);
  if (copied != 0) {
    for (const auto& [handle, file] : run.files) {
      FUZZ_CHECK(file.closed);
    }
  } else {
    FUZZ_CHECK(error.fError != 0);
  }
  FUZZ_CHECK(run.allocations == 0);
  current = nullptr;
  return 0;
}
