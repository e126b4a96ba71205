// Reading bytes of host files, for the stand-in's own look at them (a
// program's header, machine.ini). Plain system calls rather than file
// streams: a stream brings the C++ locale's set-up into every process that
// touches one, which a quiet install would pay for in start-up and memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace standin {

// Up to `count` bytes of the file from `offset` on: fewer at its end, none
// when it cannot be read.
std::string ReadHostBytes(const std::filesystem::path& path, std::size_t offset, std::size_t count);

}  // namespace standin
