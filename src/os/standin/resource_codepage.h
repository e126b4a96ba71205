// The code pages the stand-in converts from: the ANSI code page of a Western
// Windows (1252), which is every thread's ANSI code page here, and UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace standin {

// One Windows-1252 byte as UTF-16. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same
// value, as Windows maps them.
char16_t Cp1252ToUtf16(unsigned char byte);

// UTF-8 as UTF-16; each ill-formed sequence (overlong forms, surrogates, values
// past U+10FFFF, stray or missing continuation bytes) becomes one U+FFFD per
// maximal ill-formed subpart. *invalid tells whether any was replaced.
std::u16string Utf8ToUtf16(std::string_view text, bool* invalid = nullptr);

}  // namespace standin
