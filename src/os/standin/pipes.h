// Anonymous pipes of the stand-in, and the duplication of their ends between
// processes.
#pragma once

#include <atomic>

#include "os/standin/handles.h"
#include "os/types.h"

namespace standin {

// One end of a pipe: a Linux pipe descriptor, for reading or for writing.
struct PipeEnd : HandleObject {
  PipeEnd(int descriptor, bool writing) : fd(descriptor), writes(writing) {}
  os::BOOL Close() override;
  std::atomic<int> fd;
  const bool writes;
};

// ReadFile and WriteFile on a pipe end.
os::BOOL ReadPipe(PipeEnd& pipe, void* data, os::DWORD size, os::DWORD* read);
os::BOOL WritePipe(PipeEnd& pipe, const void* data, os::DWORD size, os::DWORD* written);

}  // namespace standin
