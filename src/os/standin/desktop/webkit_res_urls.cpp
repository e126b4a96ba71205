#include "os/standin/desktop/webkit_res_urls.h"

#include <cctype>

#include "os/standin/text_encoding.h"

namespace standin {

namespace {

constexpr std::string_view kProgramPrefix = "res://";
constexpr std::string_view kEnginePrefix = "res:///";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool Kept(unsigned char c) {
  return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

std::string Encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (Kept(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::string EngineUrlOf(const std::u16string& programUrl) {
  std::string url = Utf16ToUtf8(programUrl);
  if (!StartsWithNoCase(url, kProgramPrefix)) return url;
  const std::string_view rest = std::string_view(url).substr(kProgramPrefix.size());
  // A query or fragment can only follow the module path, which may itself
  // hold "#" or "?" as any file name may.
  const std::size_t slash = rest.find('/');
  const std::size_t tail =
      slash != std::string_view::npos ? rest.find_first_of("?#", slash) : std::string_view::npos;
  std::string engine(kEnginePrefix);
  engine += Encode(rest.substr(0, tail));
  if (tail != std::string_view::npos) engine += rest.substr(tail);
  return engine;
}

std::u16string ProgramUrlOf(std::string_view engineUrl) {
  if (!StartsWithNoCase(engineUrl, kEnginePrefix)) return Utf8ToUtf16(engineUrl);
  const std::string_view rest = engineUrl.substr(kEnginePrefix.size());
  const std::size_t tail = rest.find_first_of("?#");
  std::string program(kProgramPrefix);
  program += Decode(rest.substr(0, tail));
  if (tail != std::string_view::npos) program += rest.substr(tail);
  return Utf8ToUtf16(program);
}

bool SplitResourcePath(std::string_view enginePath, std::u16string* module, std::u16string* name) {
  if (enginePath.empty() || enginePath.front() != '/') return false;
  const std::string path = Decode(enginePath.substr(1));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) return false;
  // The program's form escapes "%", "#" and blanks in the module path, as
  // the browser control does.
  *module = Utf8ToUtf16(Decode(path.substr(0, slash)));
  *name = Utf8ToUtf16(path.substr(slash + 1));
  return true;
}

}  // namespace standin
