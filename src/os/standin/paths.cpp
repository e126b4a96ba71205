#include "os/standin/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "os/standin/machine.h"
#include "os/standin/text_encoding.h"

namespace standin {

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsWildcard(char16_t c) { return c == u'*' || c == u'?'; }

// Characters that no name on a Windows drive may hold.
bool IsForbidden(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u':';
}

constexpr std::size_t kMaxNameUnits = 255;

// The entry of host folder `folder` that a lookup of `name` finds: the name
// itself when the host has it, else the entry that differs only in case
// (the smallest such, so that the answer does not depend on directory order).
std::optional<std::string> FindEntry(const std::filesystem::path& folder,
                                     std::u16string_view name) {
  std::string exact = ToHostName(name);
  struct stat st;
  if (::lstat((folder / exact).c_str(), &st) == 0) {
    return exact;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) {
    return std::nullopt;
  }
  std::optional<std::string> best;
  std::u16string candidate;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view hostName = entry->d_name;
    if (hostName == "." || hostName == "..") {
      continue;
    }
    if (FromHostName(entry->d_name, &candidate) && SameName(candidate, name) &&
        (!best || hostName < *best)) {
      best = std::string(hostName);
    }
  }
  return best;
}

// ---- PathCombineW's rules (shlwapi's), on text only ----

bool IsRelativePath(std::u16string_view path) {
  return path.empty() || !(path[0] == u'\\' || (path.size() >= 2 && path[1] == u':'));
}

// The root part of a path: "C:\", "C:", "\\server\share", "\" or nothing.
std::u16string_view RootOf(std::u16string_view path) {
  if (IsUncPath(path)) {
    std::size_t server = path.find(u'\\', 2);
    if (server == std::u16string_view::npos) {
      return path;
    }
    std::size_t share = path.find(u'\\', server + 1);
    return share == std::u16string_view::npos ? path : path.substr(0, share);
  }
  if (path.size() >= 2 && path[1] == u':') {
    return path.substr(0, path.size() >= 3 && path[2] == u'\\' ? 3 : 2);
  }
  if (!path.empty() && path[0] == u'\\') {
    return path.substr(0, 1);
  }
  return std::u16string_view();
}

// Applies "." and ".." segments. Only backslashes separate here: a
// forward slash is part of a name to shlwapi. ".." never climbs above the
// root, and a "." that ends the path stays, as shlwapi leaves it.
std::u16string Canonicalize(std::u16string_view path) {
  std::u16string_view root = RootOf(path);
  std::u16string_view rest = path.substr(root.size());
  bool unc = IsUncPath(root);
  if (unc && !rest.empty() && rest[0] == u'\\') {
    rest.remove_prefix(1);
  }
  std::vector<std::u16string_view> segments;
  if (!rest.empty()) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
      if (i < rest.size() && rest[i] != u'\\') {
        continue;
      }
      std::u16string_view segment = rest.substr(start, i - start);
      if (segment == u"..") {
        if (!segments.empty()) {
          segments.pop_back();
        }
      } else if (segment != u"." || i == rest.size()) {
        segments.push_back(segment);
      }
      start = i + 1;
    }
  }
  std::u16string result(root);
  if (unc && !segments.empty()) {
    result += u'\\';
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) {
      result += u'\\';
    }
    result += segments[i];
  }
  if (result.size() == 2 && result[1] == u':') {
    result += u'\\';
  }
  if (result.empty()) {
    result = u"\\";
  }
  return result;
}

}  // namespace

WindowsPath WindowsPath::Parent() const {
  WindowsPath parent;
  if (!names.empty()) {
    parent.names.assign(names.begin(), names.end() - 1);
  }
  return parent;
}

std::u16string WindowsPath::Text() const {
  std::u16string text = u"C:";
  for (const std::u16string& name : names) {
    text += u'\\';
    text += name;
  }
  if (names.empty()) {
    text += u'\\';
  }
  return text;
}

os::DWORD ParseWindowsPath(std::u16string_view text, WindowsPath* path, bool wildcardsInLastName) {
  *path = WindowsPath();
  // "\\?\C:\..." is the same path without the length limit.
  if (text.size() >= 4 && text.substr(0, 4) == u"\\\\?\\") {
    text.remove_prefix(4);
  }
  if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
    return os::ERROR_BAD_NETPATH;
  }
  std::u16string_view rest;
  if (text.size() >= 2 && text[1] == u':') {
    char16_t drive = text[0];
    if (drive != u'C' && drive != u'c') {
      return os::ERROR_PATH_NOT_FOUND;
    }
    rest = text.substr(2);
    // "C:name" is relative to drive C's current directory, which the
    // stand-in does not keep.
    if (rest.empty()) {
      rest = u"\\";
    } else if (!IsSeparator(rest[0])) {
      return os::ERROR_PATH_NOT_FOUND;
    }
  } else if (!text.empty() && IsSeparator(text[0])) {
    rest = text;
  } else {
    return os::ERROR_PATH_NOT_FOUND;
  }

  // Split first, so that the last name is known before it is checked.
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || IsSeparator(rest[i])) {
      if (i > start) {
        parts.push_back(rest.substr(start, i - start));
      }
      start = i + 1;
    }
  }
  for (std::size_t p = 0; p < parts.size(); ++p) {
    std::u16string_view part = parts[p];
    if (part == u".") {
      continue;
    }
    if (part == u"..") {
      if (!path->names.empty()) {
        path->names.pop_back();
      }
      continue;
    }
    bool last = p + 1 == parts.size();
    for (char16_t c : part) {
      if (IsForbidden(c) || (IsWildcard(c) && !(last && wildcardsInLastName))) {
        return os::ERROR_INVALID_NAME;
      }
    }
    if (part.size() > kMaxNameUnits) {
      return os::ERROR_FILENAME_EXCED_RANGE;
    }
    path->names.emplace_back(part);
  }
  path->trailingSeparator = !path->names.empty() && IsSeparator(rest.back()) && !parts.empty() &&
                            parts.back() != u"." && parts.back() != u"..";
  return os::ERROR_SUCCESS;
}

char16_t UpcaseUnit(char16_t c) {
  if (c < 0x80) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  }
  // Latin-1: à..þ except the division sign; ÿ becomes Ÿ.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
    return static_cast<char16_t>(c - 0x20);
  }
  if (c == 0xFF) {
    return 0x178;
  }
  // Latin Extended-A: pairs of upper and lower case letters.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
    return static_cast<char16_t>(c & ~1u);
  }
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
    return (c & 1u) ? c : static_cast<char16_t>(c - 1);
  }
  // Greek: final sigma is a sigma.
  if (c == 0x3C2) {
    return 0x3A3;
  }
  if (c >= 0x3B1 && c <= 0x3CB) {
    return static_cast<char16_t>(c - 0x20);
  }
  // Cyrillic.
  if (c >= 0x430 && c <= 0x44F) {
    return static_cast<char16_t>(c - 0x20);
  }
  if (c >= 0x450 && c <= 0x45F) {
    return static_cast<char16_t>(c - 0x50);
  }
  // Full-width Latin letters.
  if (c >= 0xFF41 && c <= 0xFF5A) {
    return static_cast<char16_t>(c - 0x20);
  }
  return c;
}

std::u16string Upcase(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& c : upper) {
    c = UpcaseUnit(c);
  }
  return upper;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpcaseUnit(a[i]) != UpcaseUnit(b[i])) {
      return false;
    }
  }
  return true;
}

bool MatchesPattern(std::u16string_view pattern, std::u16string_view name) {
  if (pattern == u"*.*") {
    pattern = u"*";
  }
  // Greedy match with one backtrack point: the last star seen.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starP = std::u16string_view::npos;
  std::size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == u'?' || UpcaseUnit(pattern[p]) == UpcaseUnit(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') {
    ++p;
  }
  return p == pattern.size();
}

bool IsWithin(const WindowsPath& path, const WindowsPath& folder) {
  if (path.names.size() < folder.names.size()) {
    return false;
  }
  for (std::size_t i = 0; i < folder.names.size(); ++i) {
    if (!SameName(path.names[i], folder.names[i])) {
      return false;
    }
  }
  return true;
}

HostLocation Locate(const WindowsPath& path) {
  HostLocation location;
  location.host = Machine::Current().DriveC();
  struct stat st;
  if (::stat(location.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    for (const std::u16string& name : path.names) {
      location.host /= ToHostName(name);
    }
    location.state = HostLocation::State::kParentMissing;
    return location;
  }
  for (std::size_t i = 0; i < path.names.size(); ++i) {
    bool last = i + 1 == path.names.size();
    std::optional<std::string> stored = FindEntry(location.host, path.names[i]);
    if (!stored) {
      for (std::size_t k = i; k < path.names.size(); ++k) {
        location.host /= ToHostName(path.names[k]);
      }
      location.state =
          last ? HostLocation::State::kParentFound : HostLocation::State::kParentMissing;
      return location;
    }
    location.host /= *stored;
    if (!last && (::stat(location.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
      for (std::size_t k = i + 1; k < path.names.size(); ++k) {
        location.host /= ToHostName(path.names[k]);
      }
      location.state = HostLocation::State::kParentMissing;
      return location;
    }
  }
  location.state = HostLocation::State::kFound;
  return location;
}

std::string ToHostName(std::u16string_view name) { return Utf16ToUtf8(std::u16string(name)); }

bool FromHostName(const char* hostName, std::u16string* name) {
  std::string host(hostName);
  *name = Utf8ToUtf16(host);
  // A host name that is not valid UTF-8 has no Windows spelling that leads
  // back to it.
  return Utf16ToUtf8(*name) == host;
}

bool IsUncPath(std::u16string_view path) {
  return path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\';
}

bool CombinePaths(std::u16string_view folder, std::u16string_view name, std::u16string* combined) {
  // Each part counts only up to MAX_PATH - 1 units, as shlwapi copies it.
  folder = folder.substr(0, os::MAX_PATH - 1);
  std::u16string joined;
  bool join = false;
  if (name.empty()) {
    joined = folder;
  } else if (folder.empty() || !IsRelativePath(name)) {
    if (folder.empty() || name[0] != u'\\' || IsUncPath(name)) {
      // An absolute name (a drive, a UNC path) replaces the folder.
      joined = name.substr(0, os::MAX_PATH - 1);
    } else {
      // "\name" starts again at the folder's root.
      joined = RootOf(folder);
      name.remove_prefix(1);
      join = true;
    }
  } else {
    joined = folder;
    join = true;
  }
  if (join) {
    // Folder and name are joined with exactly one backslash.
    if (!joined.empty() && joined.back() != u'\\') {
      joined += u'\\';
    }
    if (joined.size() + name.size() >= os::MAX_PATH) {
      return false;
    }
    joined += name;
  }
  *combined = Canonicalize(joined);
  combined->resize(std::min<std::size_t>(combined->size(), os::MAX_PATH - 1));
  return true;
}

}  // namespace standin
