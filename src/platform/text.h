// Text above the seam: UTF-16 in counted strings with value semantics.
#pragma once

#include <cstdint>
#include <string>

namespace vt {

using Text = std::u16string;

// The runtime's wide-text-to-integer rule: leading blanks, an optional sign,
// decimal digits up to the first other character; 0 when there are none.
// The 32-bit result wraps instead of overflowing.
int WideToInt(const Text& text);

// The number in decimal digits, with a leading "-" when negative.
Text DecimalText(long long value);

// "0x" and the value's eight hexadecimal digits, upper-case, as an HRESULT
// or a status code is written: 0x80040154.
Text HexText(std::uint32_t value);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(const Text& text);

// Text held in a fixed buffer ends at its first null.
Text TextUpToNull(const char16_t* units, std::size_t maxUnits);

// Whether word occurs anywhere in text, compared case-sensitively.
inline bool Contains(const Text& text, const char16_t* word) {
  return text.find(word) != Text::npos;
}

// ASCII case folding, the comparison the installer uses for its own names.
Text ToLowerAscii(Text text);
bool EqualsIgnoreCase(const Text& a, const Text& b);

}  // namespace vt
