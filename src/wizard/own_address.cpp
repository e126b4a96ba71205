#include "wizard/own_address.h"

namespace vt {

namespace {

constexpr std::size_t kSchemeLength = 6;  // "res://"

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

char16_t Fold(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool IsCommandWord(const Text& text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const char16_t c = Fold(text[i]);
    if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_')) return false;
  }
  return true;
}

bool StartsWithFolded(const Text& text, const char16_t* start) {
  std::size_t i = 0;
  for (; start[i] != 0; ++i) {
    if (i >= text.size() || Fold(text[i]) != start[i]) return false;
  }
  return true;
}

}  // namespace

char16_t CanonicalChar(const Text& text, std::size_t* at, std::size_t escapesFrom) {
  const std::size_t i = *at;
  if (i >= escapesFrom && text[i] == u'%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
      HexValue(text[i + 2]) >= 0) {
    *at = i + 3;
    return Fold(static_cast<char16_t>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
  }
  *at = i + 1;
  return Fold(text[i]);
}

std::size_t OwnPrefixLength(const Text& url, const Text& prefix) {
  if (!StartsWithFolded(url, u"res://") || !StartsWithFolded(prefix, u"res://")) {
    return Text::npos;
  }
  std::size_t inUrl = 0;
  std::size_t inPrefix = 0;
  while (inPrefix < prefix.size()) {
    if (inUrl >= url.size()) return Text::npos;
    const char16_t expected = CanonicalChar(prefix, &inPrefix, kSchemeLength);
    if (CanonicalChar(url, &inUrl, kSchemeLength) != expected) return Text::npos;
  }
  if (inUrl == url.size() || url[inUrl] == u'/') return inUrl;
  if (url.compare(inUrl, 2, u"__") == 0 && IsCommandWord(url, inUrl)) return inUrl;
  return Text::npos;
}

bool IsWebAddress(const Text& url) {
  return StartsWithFolded(url, u"http://") || StartsWithFolded(url, u"https://");
}

}  // namespace vt
