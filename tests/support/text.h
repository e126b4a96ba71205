// UTF-16 text in the tests' messages and comparisons.
#pragma once

#include <cstdio>
#include <string>

namespace vt::test {

// Printable ASCII as it is, every other unit as \uXXXX.
inline std::string Show(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      out += escaped;
    }
  }
  return out;
}

// Text for comparing with 8-bit ASCII: every unit above ASCII as '?'.
inline std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

}  // namespace vt::test
