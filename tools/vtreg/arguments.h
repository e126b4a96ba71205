// vtreg's command line: the key argument and the options after it, read as
// reg.exe reads them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "os/types.h"

namespace vtreg {

// ASCII letters compared without regard to case, as reg.exe compares its
// operations, roots and options.
bool SameText(const std::string& a, const std::string& b);

struct KeyName {
  os::HKEY root = nullptr;
  std::u16string path;  // below the root, without trailing backslashes
  std::u16string full;  // as reg prints it: long root name, then the path as given
};

// HKLM\..., HKCU\..., HKCR\..., HKU\..., HKCC\... or the long root names.
bool ParseKey(const std::string& text, KeyName* key);

// The options of a command: flags, and options that take the next word.
struct Options {
  std::map<std::string, std::optional<std::string>> given;  // lower-case name -> word
  bool Has(const std::string& name) const { return given.count(name) > 0; }
  std::string Word(const std::string& name) const {
    auto it = given.find(name);
    return it != given.end() && it->second ? *it->second : std::string();
  }
};

// Reads options from args[first]: each one at most once, known ones only.
bool ParseOptions(const std::vector<std::string>& args, std::size_t first,
                  const std::vector<std::string>& flags, const std::vector<std::string>& withWord,
                  Options* options);

}  // namespace vtreg
