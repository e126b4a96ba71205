/*
 * Reads the parts of a vtreg command line. ParseKey splits a key argument into a root handle and
 * the path below it, and ParseOptions fills an Options map from the words after the key. Names are
 * compared with ASCII-only case folding, either through SameText or through an inline lowering
 * loop. The caller of ParseOptions says where the options start and which names are flags and
 * which take the next word.
 */
#include "arguments.h"

#include "os/registry.h"
#include "os/standin/text_encoding.h"

namespace vtreg {

bool SameText(const std::string& a, const std::string& b) {
  // Strings of different lengths can never match, so the loop below can index both strings with
  // the same i.
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, so non-ASCII bytes of UTF-8 text must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

bool ParseKey(const std::string& text, KeyName* key) {
  struct Root {
    const char* shortName;
    const char* longName;
    os::HKEY handle;
  };
  const Root roots[] = {
      {"HKLM", "HKEY_LOCAL_MACHINE", os::HKEY_LOCAL_MACHINE},
      {"HKCU", "HKEY_CURRENT_USER", os::HKEY_CURRENT_USER},
      {"HKCR", "HKEY_CLASSES_ROOT", os::HKEY_CLASSES_ROOT},
      {"HKU", "HKEY_USERS", os::HKEY_USERS},
      {"HKCC", "HKEY_CURRENT_CONFIG", os::HKEY_CURRENT_CONFIG},
  };
  // With no backslash, find returns npos and substr takes the whole text as the root name, so
  // "HKCU" alone names the root with an empty path.
  std::size_t slash = text.find('\\');
  std::string rootName = text.substr(0, slash);
  for (const Root& root : roots) {
    // Each root matches by its short or long name in any case, so "hklm", "HKLM" and
    // "Hkey_Local_Machine" all pick the same handle.
    if (SameText(rootName, root.shortName) || SameText(rootName, root.longName)) {
      key->root = root.handle;
      key->path = slash == std::string::npos ? u"" : standin::Utf8ToUtf16(text.substr(slash + 1));
      // Trailing backslashes are dropped so that "HKCU\Software\" and "HKCU\Software" give the
      // same path and the same full name.
      while (!key->path.empty() && key->path.back() == u'\\') {
        key->path.pop_back();
      }
      key->full =
          standin::Utf8ToUtf16(root.longName) + (key->path.empty() ? u"" : u"\\" + key->path);
      return true;
    }
  }
  return false;
}

bool ParseOptions(const std::vector<std::string>& args, std::size_t first,
                  const std::vector<std::string>& flags, const std::vector<std::string>& withWord,
                  Options* options) {
  for (std::size_t i = first; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Every argument from first on must be an option, so a stray bare word makes the whole command
    // line invalid.
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) {
      return false;
    }
    std::string name;
    for (char c : arg.substr(1)) {
      name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    // A repeated option is refused even when its case or prefix differs, as with /v followed by
    // -V.
    if (options->Has(name)) {
      return false;
    }
    bool flag = false;
    bool word = false;
    // Flags are tested first, so a name in both lists acts as a flag.
    for (const std::string& f : flags) flag = flag || f == name;
    for (const std::string& w : withWord) word = word || w == name;
    if (flag) {
      options->given[name] = std::nullopt;
    } else if (word && i + 1 < args.size()) {
      options->given[name] = args[++i];
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace vtreg
