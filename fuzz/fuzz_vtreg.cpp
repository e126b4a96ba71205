// vtreg's command line and its .reg lines. The input is a command line, one
// argument a line; the first is read as a key, all of them as options, as
// /t type names and as /d data of every type the tool writes.
//
// The key's parts must add up to what reg prints, options must account for
// every argument, the data bytes must say what the text said, and each .reg
// line written for them must read back to the same name, type and bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "os/registry.h"
#include "os/standin/text_encoding.h"
#include "vtreg/arguments.h"
#include "vtreg/format.h"

namespace {

using vtreg::Bytes;

std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

std::u16string Upper(const std::u16string& text) {
  std::u16string out = text;
  for (char16_t& c : out) {
    c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
  }
  return out;
}

void CheckKey(const std::string& text) {
  vtreg::KeyName key;
  const bool parsed = vtreg::ParseKey(text, &key);
  const std::string root = Lower(text.substr(0, text.find('\\')));
  const char* const names[][2] = {{"hklm", "HKEY_LOCAL_MACHINE"},
                                  {"hkcu", "HKEY_CURRENT_USER"},
                                  {"hkcr", "HKEY_CLASSES_ROOT"},
                                  {"hku", "HKEY_USERS"},
                                  {"hkcc", "HKEY_CURRENT_CONFIG"}};
  const char* longName = nullptr;
  for (const auto& name : names) {
    if (root == name[0] || root == Lower(name[1])) {
      longName = name[1];
    }
  }
  FUZZ_CHECK(parsed == (longName != nullptr));
  if (!parsed) {
    return;
  }
  FUZZ_CHECK(key.root != nullptr);
  FUZZ_CHECK(key.path.empty() || key.path.back() != u'\\');
  const std::u16string shown = standin::Utf8ToUtf16(longName);
  FUZZ_CHECK(key.full == (key.path.empty() ? shown : shown + u"\\" + key.path));
}

void CheckOptions(const std::vector<std::string>& args) {
  const std::vector<std::string> flags = {"ve", "va", "s", "f", "y"};
  const std::vector<std::string> withWord = {"v", "t", "d"};
  vtreg::Options options;
  if (!vtreg::ParseOptions(args, 1, flags, withWord, &options)) {
    return;
  }
  // Every argument after the first is a known flag, or an option and its word.
  std::size_t used = 0;
  for (const auto& [name, word] : options.given) {
    const bool flag = std::find(flags.begin(), flags.end(), name) != flags.end();
    const bool takesWord = std::find(withWord.begin(), withWord.end(), name) != withWord.end();
    FUZZ_CHECK(flag != takesWord);
    FUZZ_CHECK(word.has_value() == takesWord);
    used += takesWord ? 2 : 1;
  }
  FUZZ_CHECK(used == args.size() - 1);
}

// A .reg string between quotes, from text[*at] on; its escapes undone.
std::optional<std::u16string> ReadQuoted(const std::u16string& text, std::size_t* at) {
  if (*at >= text.size() || text[*at] != u'"') {
    return std::nullopt;
  }
  std::u16string out;
  for (std::size_t i = *at + 1; i < text.size(); ++i) {
    if (text[i] == u'"') {
      *at = i + 1;
      return out;
    }
    if (text[i] == u'\\') {
      if (++i == text.size()) {
        return std::nullopt;
      }
      out += text[i] == u'n' ? u'\n' : text[i];
    } else {
      out += text[i];
    }
  }
  return std::nullopt;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;  // the .reg file writes lower case only
}

// Reads an exported value line back: its name, type and bytes. A string
// comes back up to its first null, which is all a .reg string can hold.
struct ReadBack {
  std::u16string name;
  os::DWORD type = 0;
  Bytes data;
};

std::optional<ReadBack> ReadLine(const std::u16string& line) {
  ReadBack value;
  std::size_t at = 0;
  if (line.starts_with(u"@=")) {
    at = 1;
  } else {
    std::optional<std::u16string> name = ReadQuoted(line, &at);
    if (!name || name->empty()) {
      return std::nullopt;
    }
    value.name = *name;
  }
  if (at >= line.size() || line[at] != u'=') {
    return std::nullopt;
  }
  ++at;
  std::u16string rest = line.substr(at);
  if (!rest.ends_with(u"\r\n")) {
    return std::nullopt;
  }
  rest.resize(rest.size() - 2);
  if (rest.starts_with(u"\"")) {
    std::size_t end = 0;
    std::optional<std::u16string> text = ReadQuoted(rest, &end);
    if (!text || end != rest.size()) {
      return std::nullopt;
    }
    value.type = os::REG_SZ;
    for (char16_t unit : *text) {
      value.data.push_back(static_cast<os::BYTE>(unit & 0xFF));
      value.data.push_back(static_cast<os::BYTE>(unit >> 8));
    }
    return value;
  }
  if (rest.starts_with(u"dword:")) {
    if (rest.size() != 14) {
      return std::nullopt;
    }
    os::DWORD number = 0;
    for (std::size_t i = 6; i < 14; ++i) {
      const int digit = HexValue(rest[i]);
      if (digit < 0) {
        return std::nullopt;
      }
      number = number * 16 + static_cast<os::DWORD>(digit);
    }
    value.type = os::REG_DWORD;
    for (int shift = 0; shift < 32; shift += 8) {
      value.data.push_back(static_cast<os::BYTE>(number >> shift));
    }
    return value;
  }
  std::size_t pairs = 0;
  if (rest.starts_with(u"hex:")) {
    value.type = os::REG_BINARY;
    pairs = 4;
  } else if (rest.starts_with(u"hex(")) {
    const std::size_t close = rest.find(u"):");
    if (close == std::u16string::npos || close == 4) {
      return std::nullopt;
    }
    for (std::size_t i = 4; i < close; ++i) {
      const int digit = HexValue(rest[i]);
      if (digit < 0) {
        return std::nullopt;
      }
      value.type = value.type * 16 + static_cast<os::DWORD>(digit);
    }
    pairs = close + 2;
  } else {
    return std::nullopt;
  }
  // Pairs separated by commas; a comma may end a physical line, which then
  // goes on after a backslash, CR LF and two blanks.
  for (std::size_t i = pairs; i < rest.size();) {
    if (i + 2 > rest.size()) {
      return std::nullopt;
    }
    const int high = HexValue(rest[i]);
    const int low = HexValue(rest[i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    value.data.push_back(static_cast<os::BYTE>(high * 16 + low));
    i += 2;
    if (i == rest.size()) {
      break;
    }
    if (rest[i] != u',') {
      return std::nullopt;
    }
    ++i;
    if (rest.compare(i, 5, u"\\\r\n  ") == 0) {
      i += 5;
    }
    if (i == rest.size()) {
      return std::nullopt;
    }
  }
  return value;
}

void CheckExport(const std::u16string& name, os::DWORD type, const Bytes& data) {
  const std::u16string line = vtreg::ExportLine(name, type, data);
  // Wrapped lines stay short; only the first carries the name.
  for (std::size_t start = line.find(u"\r\n"); start + 2 < line.size();) {
    const std::size_t end = line.find(u"\r\n", start + 2);
    FUZZ_CHECK(end != std::u16string::npos);
    FUZZ_CHECK(end - (start + 2) <= 80);
    start = end;
  }
  // A name is cut at its first null by the registry calls; an exported one
  // must then read back whole.
  if (name.find(u'\0') != std::u16string::npos) {
    return;
  }
  std::optional<ReadBack> back = ReadLine(line);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(back->name == name);
  FUZZ_CHECK(back->type == type);
  if (type == os::REG_SZ) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
      text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    text = fuzz::UpToNull(text);
    FUZZ_CHECK(back->data.size() == text.size() * 2);
  } else {
    FUZZ_CHECK(back->data == data);
  }
}

void CheckData(const std::string& argument, const std::u16string& name) {
  const std::u16string text = standin::Utf8ToUtf16(argument);
  const os::DWORD types[] = {os::REG_SZ,    os::REG_EXPAND_SZ, os::REG_MULTI_SZ, os::REG_DWORD,
                             os::REG_QWORD, os::REG_BINARY,    os::REG_NONE};
  for (os::DWORD type : types) {
    // Only a multi-string reads the separator.
    const std::u16string separators =
        type == os::REG_MULTI_SZ ? std::u16string(u"\0,|", 3) : std::u16string(1, u'\0');
    for (char16_t separator : separators) {
      vtreg::DataError error = vtreg::DataError::kNone;
      std::optional<Bytes> data = vtreg::ParseData(type, text, separator, &error);
      FUZZ_CHECK(data.has_value() == (error == vtreg::DataError::kNone));
      if (!data) {
        continue;
      }
      if (type == os::REG_SZ || type == os::REG_EXPAND_SZ || type == os::REG_NONE) {
        FUZZ_CHECK(data->size() == text.size() * 2 + 2);
      } else if (type == os::REG_DWORD || type == os::REG_QWORD) {
        FUZZ_CHECK(data->size() == (type == os::REG_DWORD ? 4u : 8u));
      } else if (type == os::REG_BINARY) {
        FUZZ_CHECK(data->size() == (text.size() + 1) / 2);
        const std::u16string shown = vtreg::QueryData(type, *data);
        FUZZ_CHECK(shown == Upper(text.size() % 2 == 1 ? u"0" + text : text));
      } else {
        FUZZ_CHECK(data->size() % 2 == 0 && data->size() >= 2);
        FUZZ_CHECK((*data)[data->size() - 1] == 0 && (*data)[data->size() - 2] == 0);
      }
      CheckExport(name, type, *data);
    }
  }
  if (std::optional<os::DWORD> type = vtreg::TypeFromName(argument)) {
    std::string upper = argument;
    for (char& c : upper) {
      c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    FUZZ_CHECK(vtreg::TypeName(*type) == upper || upper == "REG_DWORD_LITTLE_ENDIAN");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::BytesOf(data, size);
  std::vector<std::string> args;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = bytes.find('\n', start);
    args.emplace_back(
        bytes.substr(start, end == std::string_view::npos ? bytes.npos : end - start));
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  CheckKey(args[0]);
  CheckOptions(args);
  const std::u16string name = standin::Utf8ToUtf16(args[0]);
  for (const std::string& argument : args) {
    CheckData(argument, name);
  }
  // Any stored bytes, of any type, as a query line and as a .reg line.
  const Bytes raw(data, data + size);
  for (os::DWORD type = 0; type <= 12; ++type) {
    vtreg::QueryData(type, raw);
    CheckExport(name, type, raw);
  }
  return 0;
}
