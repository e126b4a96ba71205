// Text conversions of the stand-in, each named for its rule. Text above the
// seam is UTF-16; Linux names, arguments and GTK strings are UTF-8; the
// registry database keeps names as WTF-8; 8-bit resource text is Windows-1252.
#pragma once

#include <string>
#include <string_view>

namespace standin {

// Strict UTF-8 as UTF-16: each ill-formed sequence (overlong forms,
// surrogates, values past U+10FFFF, stray or missing continuation bytes)
// becomes one U+FFFD per maximal ill-formed subpart, as Windows' own
// conversion does. *invalid tells whether any was replaced.
std::u16string Utf8ToUtf16(std::string_view text, bool* invalid = nullptr);

// UTF-16 as strict UTF-8: a lone surrogate, which UTF-8 cannot carry,
// becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// The registry's names: UTF-16 as WTF-8, where a lone surrogate is encoded
// on its own, so that any name Windows accepts comes back unchanged from the
// database, which still reads as UTF-8 in the sqlite3 shell for every
// well-formed name.
std::string Utf16ToWtf8(std::u16string_view text);
// And back. Only this program writes those columns, so the bytes are taken
// as well-formed; a sequence cut short (a damaged database) ends the text.
std::u16string Wtf8ToUtf16(std::string_view text);

// One byte of the ANSI code page of a Western Windows (1252), which is every
// thread's ANSI code page on the stand-in, as UTF-16. The five bytes the
// code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
// control of the same value, as Windows maps them.
char16_t Cp1252ToUtf16(unsigned char byte);

}  // namespace standin
