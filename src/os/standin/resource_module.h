// The running program as a Windows module: its file's Windows path.
#pragma once

#include <filesystem>
#include <string>

namespace standin {

// The Windows path of a program at this Unix path: inside the current
// stand-in machine's C: drive a C: path, anywhere else a path on Z:, the
// drive Wine gives the Unix root.
std::u16string WindowsPathOf(const std::filesystem::path& unixPath);

}  // namespace standin
