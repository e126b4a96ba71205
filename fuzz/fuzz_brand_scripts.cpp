// The brand scripts: NextLine, FieldValue and RunBrandScripts over any text,
// the last against the stand-in registry of a temporary machine.
//
// NextLine must hand back exactly what it takes off the text. FieldValue is
// checked against a plain field-by-field reading of the text, and its result
// is always the default or a part of the text. RunBrandScripts runs the first
// lines of the input on an emptied registry; afterwards every value a command
// line named holds what the last such line set, or is gone when it deleted it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz_input.h"
#include "install/brand_scripts.h"
#include "os/registry.h"
#include "os/standin/paths.h"

namespace {

using vt::Text;

// Each command line is a few SQLite transactions; more lines would only make
// every run slower without reaching other code.
constexpr std::size_t kMaxScriptLines = 12;

std::filesystem::path machineRoot;

void RemoveMachine() {
  std::error_code ignored;
  std::filesystem::remove_all(machineRoot, ignored);
}

// FieldValue as a reader who splits the text into fields would compute it.
Text ExpectedField(const Text& text, const Text& name, const Text& fallback, char16_t separator) {
  const Text prefix = name + u'=';
  if (prefix.find(separator) != Text::npos) {
    // The name runs over a field's end: at most an empty value can be found.
    const Text framed = separator + text + separator;
    return framed.find(separator + prefix) == Text::npos ? fallback : Text();
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    const Text field = text.substr(start, end == Text::npos ? Text::npos : end - start);
    if (field.starts_with(prefix)) {
      return field.substr(prefix.size());
    }
    if (end == Text::npos) {
      return fallback;
    }
    start = end + 1;
  }
}

void CheckNextLine(const Text& text) {
  Text rest = text;
  std::size_t lines = 0;
  while (!rest.empty()) {
    const Text before = rest;
    const Text line = vt::NextLine(rest);
    ++lines;
    FUZZ_CHECK(line.find(u'\n') == Text::npos);
    const bool tookLineFeed = before.size() > line.size();
    Text joined = line;
    if (tookLineFeed) {
      joined += u'\n';
    }
    joined += rest;
    FUZZ_CHECK(before == joined);
    FUZZ_CHECK(tookLineFeed || rest.empty());
  }
  FUZZ_CHECK(lines <= text.size());
}

void CheckFieldValue(const Text& text) {
  std::vector<Text> names = {u"hkey",    u"key",   u"value", u"contents",   u"type",
                             u"brandid", u"page1", u"",      u"successdest"};
  // A name the fuzzer controls: the text's first line up to its "=".
  const Text first = text.substr(0, text.find(u'\n'));
  names.push_back(first.substr(0, first.find(u'=')));
  std::vector<char16_t> separators = {u'|', u'\n', u'='};
  if (!text.empty()) {
    separators.push_back(text[0]);
  }
  const Text fallback = u"(default)";
  for (const Text& name : names) {
    for (char16_t separator : separators) {
      const Text value = vt::FieldValue(text, name, fallback, separator);
      FUZZ_CHECK(value == ExpectedField(text, name, fallback, separator));
      FUZZ_CHECK(value == fallback || text.find(value) != Text::npos);
      FUZZ_CHECK(value == fallback || value.find(separator) == Text::npos);
    }
  }
}

// A registry value as the commands leave it: present with its type and
// bytes, or deleted.
struct Expected {
  os::HKEY root = nullptr;
  Text key;    // as the last command gave it, up to a null
  Text value;  // the same
  bool present = false;
  os::DWORD type = 0;
  std::vector<os::BYTE> data;
};

// The registry's own rule for names: upper-cased, empty path parts skipped.
Text FoldedPath(const Text& key) {
  Text folded;
  std::size_t start = 0;
  while (start <= key.size()) {
    const std::size_t end = std::min(key.find(u'\\', start), key.size());
    if (end > start) {
      folded += standin::Upcase(std::u16string_view(key).substr(start, end - start)) + u'\\';
    }
    start = end + 1;
  }
  return folded;
}

// Whether the registry can hold this path: no leading backslash (refused as
// a bad path name), no part longer than 255 units.
bool StorablePath(const Text& key) {
  if (!key.empty() && key[0] == u'\\') {
    return false;
  }
  std::size_t start = 0;
  while (start <= key.size()) {
    const std::size_t end = std::min(key.find(u'\\', start), key.size());
    if (end - start > 255) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

std::vector<os::BYTE> BytesOfText(const Text& text) {
  std::vector<os::BYTE> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<os::BYTE>(unit & 0xFF));
    bytes.push_back(static_cast<os::BYTE>(unit >> 8));
  }
  return bytes;
}

void CheckRunBrandScripts(const Text& text) {
  // The first lines only.
  std::size_t end = 0;
  for (std::size_t lines = 0; lines < kMaxScriptLines && end < text.size(); ++lines) {
    end = std::min(text.find(u'\n', end), text.size()) + 1;
  }
  const Text scripts = text.substr(0, end);

  // An empty registry: every key and value of both hives goes.
  os::SHDeleteKeyW(os::HKEY_CURRENT_USER, nullptr);
  os::SHDeleteKeyW(os::HKEY_LOCAL_MACHINE, nullptr);
  vt::RunBrandScripts(scripts);

  std::map<std::tuple<bool, Text, Text>, Expected> expected;
  std::size_t start = 0;
  while (start <= scripts.size()) {
    const std::size_t lineEnd = std::min(scripts.find(u'\n', start), scripts.size());
    const Text line = scripts.substr(start, lineEnd - start);
    start = lineEnd + 1;
    const bool set = line.starts_with(u"setkey");
    if (!set && !line.starts_with(u"delkey")) {
      continue;
    }
    const int hkey = vt::WideToInt(vt::FieldValue(line, u"hkey", u"0", u'|'));
    const Text key = vt::FieldValue(line, u"key", Text(), u'|');
    const Text value = vt::FieldValue(line, u"value", Text(), u'|');
    if ((hkey != 1 && hkey != 2) || key.empty() || value.empty()) {
      continue;
    }
    // The registry calls take C strings: they see the names up to a null.
    Expected entry;
    entry.root = hkey == 1 ? os::HKEY_CURRENT_USER : os::HKEY_LOCAL_MACHINE;
    entry.key = fuzz::UpToNull(key);
    entry.value = fuzz::UpToNull(value);
    if (!StorablePath(entry.key)) {
      continue;
    }
    const Text contents = vt::FieldValue(line, u"contents", Text(), u'|');
    if (set && vt::FieldValue(line, u"type", Text(), u'|') == u"DWORD") {
      const auto number = static_cast<os::DWORD>(vt::WideToInt(contents));
      entry.present = true;
      entry.type = os::REG_DWORD;
      for (int shift = 0; shift < 32; shift += 8) {
        entry.data.push_back(static_cast<os::BYTE>(number >> shift));
      }
    } else if (set) {
      entry.present = true;
      entry.type = os::REG_SZ;
      entry.data = BytesOfText(contents);
    }
    const auto id = std::make_tuple(hkey == 1, FoldedPath(entry.key), standin::Upcase(entry.value));
    expected[id] = entry;
  }

  for (const auto& [id, entry] : expected) {
    std::vector<os::BYTE> buffer(entry.data.size() + 16, 0xA5);
    os::DWORD size = static_cast<os::DWORD>(buffer.size());
    os::DWORD type = 0;
    const os::LSTATUS status = os::SHGetValueW(entry.root, entry.key.c_str(), entry.value.c_str(),
                                               &type, buffer.data(), &size);
    if (!entry.present) {
      FUZZ_CHECK(status == os::ERROR_FILE_NOT_FOUND);
      continue;
    }
    FUZZ_CHECK(status == os::ERROR_SUCCESS);
    FUZZ_CHECK(type == entry.type);
    FUZZ_CHECK(size == entry.data.size());
    FUZZ_CHECK(std::equal(entry.data.begin(), entry.data.end(), buffer.begin()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One machine for the whole run, made once: creating and seeding one is far
  // slower than a run, and each run starts by emptying its registry.
  std::string pattern = (std::filesystem::temp_directory_path() / "vt-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  machineRoot = pattern;
  ::setenv("VANTOR_ROOT", pattern.c_str(), 1);
  std::atexit(RemoveMachine);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text text = fuzz::TextOf(fuzz::BytesOf(data, size));
  CheckNextLine(text);
  CheckFieldValue(text);
  CheckRunBrandScripts(text);
  return 0;
}
