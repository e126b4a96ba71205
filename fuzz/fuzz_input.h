// What every fuzz target shares: turning the fuzzer's bytes into the
// program's text, and checks that stop the run with a message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/text.h"

// Unlike assert, kept in every build type: a failed check is a finding.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace fuzz {

// Each byte is one UTF-16 unit (Latin-1), so seeds stay readable; the byte
// 0xFF takes the next two bytes as one unit, little-endian, so that any unit
// (a surrogate, U+FFFF) can still be made.
inline vt::Text TextOf(std::string_view bytes) {
  vt::Text text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0xFF && i + 2 < bytes.size()) {
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i + 1]) |
                                           (static_cast<unsigned char>(bytes[i + 2]) << 8)));
      i += 2;
    } else {
      text.push_back(static_cast<char16_t>(byte));
    }
  }
  return text;
}

inline std::string_view BytesOf(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Text up to its first null: what a call that takes a C string sees.
inline vt::Text UpToNull(const vt::Text& text) { return text.substr(0, text.find(u'\0')); }

}  // namespace fuzz
