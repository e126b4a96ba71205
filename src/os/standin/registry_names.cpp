/*
 * Turns the raw wide strings the registry calls receive into the forms the store works with: a
 * subkey path becomes views into the caller's string (valid only while that string lives), a name
 * becomes its upper-cased WTF-8 lookup key, a null value name becomes the empty default name, and
 * a handle is tested against the predefined range.
 */
#include "os/standin/registry_names.h"

#include <cstdint>

#include "os/standin/paths.h"
#include "os/standin/text_encoding.h"

namespace standin {

os::LSTATUS SplitPath(os::LPCWSTR path, std::vector<std::u16string_view>* names) {
  names->clear();
  if (path == nullptr) {
    return os::ERROR_SUCCESS;
  }
  std::u16string_view rest(path);
  if (!rest.empty() && rest.front() == u'\\') {
    return os::ERROR_BAD_PATHNAME;
  }
  while (!rest.empty()) {
    std::size_t end = rest.find(u'\\');
    std::u16string_view name = rest.substr(0, end);
    if (name.size() > kMaxKeyNameUnits) {
      return os::ERROR_INVALID_PARAMETER;
    }
    if (!name.empty()) {
      names->push_back(name);
    }
    // For the path A, two backslashes, B, trailing backslash, the loop yields A, then skips an
    // empty name, then B; after the final backslash rest is empty and the loop stops.
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
  }
  return os::ERROR_SUCCESS;
}

std::string Fold(std::u16string_view name) { return Utf16ToWtf8(Upcase(name)); }

bool IsEmpty(os::LPCWSTR text) { return text == nullptr || *text == 0; }

std::u16string_view ValueName(os::LPCWSTR name) {
  return name == nullptr ? std::u16string_view() : std::u16string_view(name);
}

bool IsPredefined(os::HKEY key) {
  auto value = reinterpret_cast<std::intptr_t>(key);
  // The bounds pass through int32_t, so they are the sign-extended values, and a handle counts as
  // predefined only when its pointer value was sign-extended the same way.
  return value >= static_cast<std::intptr_t>(static_cast<std::int32_t>(0x80000000u)) &&
         value <= static_cast<std::intptr_t>(static_cast<std::int32_t>(0x800000FFu));
}

}  // namespace standin
