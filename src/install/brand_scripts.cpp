#include "install/brand_scripts.h"

#include <string_view>

#include "base/texts.h"
#include "os/registry.h"
#include "platform/registry.h"

namespace vt {

namespace {

constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kFieldSeparator = u'|';

// The first line of rest, which then starts after that line's line feed.
// Works on a view so that a long script is walked in linear time.
std::u16string_view TakeLine(std::u16string_view& rest) {
  std::size_t end = rest.find(kLineFeed);
  std::u16string_view line = rest.substr(0, end);
  rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
  return line;
}

os::HKEY RootOf(int hkey) {
  switch (hkey) {
    case 1:
      return os::HKEY_CURRENT_USER;
    case 2:
      return os::HKEY_LOCAL_MACHINE;
    default:
      return nullptr;
  }
}

void RunCommand(const Text& line) {
  const bool set = line.starts_with(u"setkey");
  if (!set && !line.starts_with(u"delkey")) {
    return;
  }
  os::HKEY root = RootOf(WideToInt(FieldValue(line, u"hkey", u"0", kFieldSeparator)));
  Text key = FieldValue(line, u"key", Text(), kFieldSeparator);
  Text value = FieldValue(line, u"value", Text(), kFieldSeparator);
  if (root == nullptr || key.empty() || value.empty()) {
    return;
  }
  if (!set) {
    DeleteValue(root, key, value);
    return;
  }
  Text contents = FieldValue(line, u"contents", Text(), kFieldSeparator);
  if (FieldValue(line, u"type", Text(), kFieldSeparator) == u"DWORD") {
    // No overflow check: the number wraps to 32 bits, -1 is 0xFFFFFFFF.
    WriteDwordValue(root, key, value, static_cast<os::DWORD>(WideToInt(contents)));
  } else {
    WriteStringValue(root, key, value, contents, Terminator::kOmitted);
  }
}

}  // namespace

Text NextLine(Text& text) {
  std::u16string_view rest(text);
  Text line(TakeLine(rest));
  text.erase(0, text.size() - rest.size());
  return line;
}

Text FieldValue(const Text& text, const Text& name, const Text& defaultValue, char16_t separator) {
  // Framing both the text and the name with the separator makes a name match
  // only at the start of a field: "key" is not found inside "hkey=".
  const Text framed = separator + text + separator;
  const Text needle = separator + name + u'=';
  const std::size_t at = framed.find(needle);
  if (at == Text::npos) {
    return defaultValue;
  }
  // The framed text ends with the separator, so there always is one here.
  const std::size_t end = framed.find(separator, at + 1);
  const std::size_t start = at + needle.size();
  // A name that holds the separator itself ends its own field before the
  // value starts: nothing is left for the value.
  if (end < start) {
    return Text();
  }
  return framed.substr(start, end - start);
}

Text BrandSetting(const Text& scripts, const Text& name, const Text& defaultValue) {
  return FieldValue(scripts, name, defaultValue, kLineFeed);
}

Text BrandId(const Text& scripts) { return BrandSetting(scripts, u"brandid", u"KQPM"); }

Text BrandId() {
  // Read once: the brand code must not change during a run.
  static const Text scripts = ReadTextResource(u"BRANDSCRIPTS");
  return BrandId(scripts);
}

void RunBrandScripts(const Text& scripts) {
  std::u16string_view rest(scripts);
  while (!rest.empty()) {
    Text line(TakeLine(rest));
    if (!line.empty()) {
      RunCommand(line);
    }
  }
}

}  // namespace vt
