// What the file system's listing says of a file, through the seam.
#pragma once

#include <string>

#include "os/files.h"

namespace vt::test {

// The size the directory listing reports, or -1 when there is no such file.
inline long long ListedSize(const std::u16string& path) {
  os::WIN32_FIND_DATAW entry = {};
  os::HANDLE find = os::FindFirstFileW(path.c_str(), &entry);
  if (find == os::INVALID_HANDLE_VALUE) {
    return -1;
  }
  os::FindClose(find);
  return (static_cast<long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
}

}  // namespace vt::test
