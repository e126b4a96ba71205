/*
 * Converts registry values between raw bytes and the text forms that reg.exe uses: type names,
 * query output, .reg export lines, and the /d data given to add. String data is treated as UTF-16
 * little-endian byte pairs, read by Units and written by AppendText with a two-byte terminator.
 * Numbers are read by ParseNumber against a maximum the caller gives, and printed as lower-case
 * hex. The public functions share only the kTypes table and these helpers, and keep no state.
 */
#include "format.h"

#include <cstdint>
#include <cstdio>

namespace vtreg {

namespace {

struct TypeEntry {
  os::DWORD type;
  const char* name;
};

// TypeName searches this table in order. Types 8 to 10 have no named constant here, so only their
// numbers appear.
constexpr TypeEntry kTypes[] = {
    {os::REG_NONE, "REG_NONE"},
    {os::REG_SZ, "REG_SZ"},
    {os::REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {os::REG_BINARY, "REG_BINARY"},
    {os::REG_DWORD, "REG_DWORD"},
    {os::REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {os::REG_LINK, "REG_LINK"},
    {os::REG_MULTI_SZ, "REG_MULTI_SZ"},
    {8, "REG_RESOURCE_LIST"},
    {9, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {10, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {os::REG_QWORD, "REG_QWORD"},
};

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Bytes are paired low byte first. An odd last byte is dropped, so {0x41, 0x00, 0x42} gives only
// u"A".
std::u16string Units(const Bytes& data) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  return text;
}

// When there is no null, find returns npos and the whole text is kept.
std::u16string UpToNull(const std::u16string& text) { return text.substr(0, text.find(u'\0')); }

// Data shorter than count leaves the high bytes zero. For example, {0x01, 0x02} read with count 4
// gives 0x0201.
std::uint64_t LittleEndian(const Bytes& data, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count && i < data.size(); ++i) {
    value |= static_cast<std::uint64_t>(data[i]) << (8 * i);
  }
  return value;
}

std::u16string HexNumber(std::uint64_t value) {
  char text[24];
  // The buffer holds "0x" plus the 16 hex digits of the largest 64-bit value and a terminator. For
  // example, 255 prints as "0xff".
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return Ascii(text);
}

// A .reg file string: backslash, quote and line feed escaped.
std::u16string Quoted(const std::u16string& text) {
  std::u16string out = u"\"";
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') {
      out += u'\\';
      out += c;
    } else if (c == u'\n') {
      out += u"\\n";
    } else {
      out += c;
    }
  }
  return out + u"\"";
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// reg.exe's numbers: optional leading blanks, then decimal or 0x hex, all
// of the rest digits, no sign.
std::optional<std::uint64_t> ParseNumber(const std::u16string& text, std::uint64_t max) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
    ++i;
  }
  // Blank-only or empty text counts as zero, while "0x" with nothing after it is refused below.
  if (i == text.size()) {
    return 0;  // no number at all is zero
  }
  unsigned base = 10;
  if (text.size() - i >= 2 && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
    if (i == text.size()) {
      return std::nullopt;
    }
  }
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    int digit = HexDigit(text[i]);
    // A digit valid only in hex, such as 'a', is refused in decimal text. Trailing blanks are
    // refused the same way.
    if (digit < 0 || static_cast<unsigned>(digit) >= base) {
      return std::nullopt;
    }
    // This rejects the digit that would push the value past max, before any wrap. With max
    // 0xFFFFFFFF and text "4294967296", the last step has value 429496729 and digit 6, and
    // (4294967295 - 6) / 10 is 429496728, which is smaller, so the text is refused.
    if (value > (max - static_cast<unsigned>(digit)) / base) {
      return std::nullopt;
    }
    value = value * base + static_cast<unsigned>(digit);
  }
  return value;
}

void AppendText(Bytes* out, const std::u16string& text) {
  for (char16_t c : text) {
    out->push_back(static_cast<os::BYTE>(c & 0xFF));
    out->push_back(static_cast<os::BYTE>(c >> 8));
  }
  // Two zero bytes end the string as one UTF-16 null unit, so empty text still gives {0, 0}.
  out->insert(out->end(), {0, 0});
}

}  // namespace

std::string TypeName(os::DWORD type) {
  for (const TypeEntry& entry : kTypes) {
    if (entry.type == type) {
      return entry.name;
    }
  }
  char text[32];
  // An unknown type is shown by its number in lower-case hex, for example "REG_UNKNOWN(0x1234)".
  std::snprintf(text, sizeof text, "REG_UNKNOWN(0x%x)", static_cast<unsigned>(type));
  return text;
}

std::optional<os::DWORD> TypeFromName(const std::string& name) {
  std::string upper;
  for (char c : name) {
    upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  // This alias is accepted only on input, because TypeName never produces it.
  if (upper == "REG_DWORD_LITTLE_ENDIAN") {
    return os::REG_DWORD;
  }
  // Only these seven types can be named, so names such as REG_LINK or REG_DWORD_BIG_ENDIAN give
  // nothing.
  for (os::DWORD type : {os::REG_NONE, os::REG_SZ, os::REG_EXPAND_SZ, os::REG_BINARY, os::REG_DWORD,
                         os::REG_MULTI_SZ, os::REG_QWORD}) {
    if (upper == TypeName(type)) {
      return type;
    }
  }
  return std::nullopt;
}

std::u16string QueryData(os::DWORD type, const Bytes& data) {
  switch (type) {
    case os::REG_SZ:
    case os::REG_EXPAND_SZ:
      return UpToNull(Units(data));
    case os::REG_MULTI_SZ: {
      std::u16string text = Units(data);
      // Trailing terminators are stripped first, so only the nulls between parts show as "\0". For
      // example, "a", null, "b", null, null becomes a\0b.
      while (!text.empty() && text.back() == u'\0') {
        text.pop_back();
      }
      std::u16string out;
      for (char16_t c : text) {
        out += c == u'\0' ? std::u16string(u"\\0") : std::u16string(1, c);
      }
      return out;
    }
    case os::REG_DWORD:
      return HexNumber(LittleEndian(data, 4));
    case os::REG_DWORD_BIG_ENDIAN: {
      std::uint64_t value = 0;
      // The first four bytes are read most significant first. For example, {0x00, 0x00, 0x01,
      // 0x02} gives 0x102.
      for (std::size_t i = 0; i < 4 && i < data.size(); ++i) {
        value = (value << 8) | data[i];
      }
      return HexNumber(value);
    }
    case os::REG_QWORD:
      return HexNumber(LittleEndian(data, 8));
    // REG_BINARY, REG_NONE and every unlisted type print as upper-case hex with no separators. For
    // example, {0x0a, 0xff} gives "0AFF".
    default: {
      std::string hex;
      for (os::BYTE b : data) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", b);
        hex += pair;
      }
      return Ascii(hex);
    }
  }
}

std::u16string ExportLine(const std::u16string& name, os::DWORD type, const Bytes& data) {
  std::u16string line = (name.empty() ? u"@" : Quoted(name)) + u"=";
  if (type == os::REG_SZ) {
    return line + Quoted(UpToNull(Units(data))) + u"\r\n";
  }
  // A DWORD of any size other than four bytes falls through to the hex(4): form, which keeps its
  // bytes as they are.
  if (type == os::REG_DWORD && data.size() == 4) {
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(LittleEndian(data, 4)));
    return line + Ascii(text) + u"\r\n";
  }
  if (type == os::REG_BINARY) {
    line += u"hex:";
  } else {
    char text[16];
    // The type is written in lower-case hex, so REG_MULTI_SZ (7) gives "hex(7):" and REG_QWORD
    // (11) gives "hex(b):".
    std::snprintf(text, sizeof text, "hex(%x):", static_cast<unsigned>(type));
    line += Ascii(text);
  }
  // Bytes as "xx," pairs; a line that has grown past 76 characters goes on
  // after a backslash on the next, indented by two blanks.
  std::u16string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02x", data[i]);
    line += Ascii(pair);
    // The last byte gets no comma and no wrap check, so a line never ends in a comma followed by a
    // backslash with nothing after it.
    if (i + 1 < data.size()) {
      line += u',';
      if (line.size() > 76) {
        out += line + u"\\\r\n";
        line = u"  ";
      }
    }
  }
  return out + line + u"\r\n";
}

std::optional<Bytes> ParseData(os::DWORD type, const std::u16string& text, char16_t separator,
                               DataError* error) {
  *error = DataError::kNone;
  Bytes out;
  switch (type) {
    case os::REG_SZ:
    case os::REG_EXPAND_SZ:
    // As with the string types, the data is stored with its terminator, so REG_NONE with no /d
    // holds {0, 0}.
    case os::REG_NONE:  // reg.exe takes its data as text too
      AppendText(&out, text);
      return out;
    case os::REG_MULTI_SZ: {
      // Parts separated by the separator, or by the two characters "\0".
      // An empty part is refused, except after a last separator.
      std::vector<std::u16string> parts(1);
      for (std::size_t i = 0; i < text.size(); ++i) {
        // A separator of zero means no /s was given, and the two characters \0 split the parts.
        // The extra skip of one passes over the '0'.
        if (separator != 0 ? text[i] == separator
                           : (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'0')) {
          parts.emplace_back();
          i += separator != 0 ? 0 : 1;
        } else {
          parts.back() += text[i];
        }
      }
      // Only one trailing empty part is dropped. "a,," with ',' leaves "a" and "" and is refused,
      // while empty text leaves no parts and gives just {0, 0}.
      if (parts.back().empty()) {
        parts.pop_back();
      }
      for (const std::u16string& part : parts) {
        if (part.empty()) {
          *error = DataError::kString;
          return std::nullopt;
        }
        AppendText(&out, part);
      }
      out.insert(out.end(), {0, 0});
      return out;
    }
    case os::REG_DWORD:
    case os::REG_QWORD: {
      std::size_t width = type == os::REG_DWORD ? 4 : 8;
      // The maximum depends on the width, so "0x100000000" fits a QWORD but is refused for a
      // DWORD.
      std::optional<std::uint64_t> value = ParseNumber(text, width == 4 ? 0xFFFFFFFFull : ~0ull);
      if (!value) {
        *error = DataError::kNumeric;
        return std::nullopt;
      }
      // The number is stored low byte first, in the width of the type.
      for (std::size_t i = 0; i < width; ++i) {
        out.push_back(static_cast<os::BYTE>(*value >> (8 * i)));
      }
      return out;
    }
    default: {
      // Hex digits; an odd count starts with a lone low nibble.
      std::size_t i = 0;
      // With an odd count, the first digit is a byte on its own. For example, "abc" gives 0x0a,
      // 0xbc. Empty text gives no bytes.
      if (text.size() % 2 == 1) {
        int digit = HexDigit(text[0]);
        if (digit < 0) {
          *error = DataError::kHexadecimal;
          return std::nullopt;
        }
        out.push_back(static_cast<os::BYTE>(digit));
        i = 1;
      }
      for (; i < text.size(); i += 2) {
        int high = HexDigit(text[i]);
        int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
          *error = DataError::kHexadecimal;
          return std::nullopt;
        }
        out.push_back(static_cast<os::BYTE>(high * 16 + low));
      }
      return out;
    }
  }
}

}  // namespace vtreg
