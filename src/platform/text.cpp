#include "platform/text.h"

#include <cstdint>

namespace vt {

int WideToInt(const Text& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  std::uint32_t value = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - u'0');
    ++i;
  }
  return static_cast<int>(negative ? 0u - value : value);
}

Text TextUpToNull(const char16_t* units, std::size_t maxUnits) {
  std::size_t length = 0;
  while (length < maxUnits && units[length] != 0) {
    ++length;
  }
  return Text(units, length);
}

Text ToLowerAscii(Text text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
    }
  }
  return text;
}

bool EqualsIgnoreCase(const Text& a, const Text& b) { return ToLowerAscii(a) == ToLowerAscii(b); }

}  // namespace vt
