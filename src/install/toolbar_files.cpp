#include "install/toolbar_files.h"

#include "base/registry_paths.h"
#include "os/files.h"
#include "platform/files.h"

namespace vt {

namespace {

// FindFirstFileW hands out entries in the file system's order; only this
// many are looked at in one call.
constexpr int kMaxEntries = 31;

bool EndsWithSeparator(const Text& path) {
  return !path.empty() && (path.back() == u'\\' || path.back() == u'/');
}

}  // namespace

void FindMatchingFiles(const Text& folder, const Text& pattern, const Text& excluded,
                       std::vector<Text>* list) {
  if (folder.empty() || pattern.empty() || list == nullptr) {
    return;
  }
  const Text prefix = EndsWithSeparator(folder) ? folder : folder + u'\\';
  const Text search = prefix + pattern;
  os::WIN32_FIND_DATAW entry = {};
  os::HANDLE find = os::FindFirstFileW(search.c_str(), &entry);
  if (find == os::INVALID_HANDLE_VALUE) {
    return;
  }
  int looked = 0;
  do {
    ++looked;
    const Text name = TextUpToNull(entry.cFileName, os::MAX_PATH);
    bool isFolder = (entry.dwFileAttributes & os::FILE_ATTRIBUTE_DIRECTORY) != 0;
    bool isExcluded = !excluded.empty() && EqualsIgnoreCase(name, excluded);
    if (!isFolder && !isExcluded) {
      list->push_back(prefix + name);
    }
  } while (looked < kMaxEntries && os::FindNextFileW(find, &entry));
  os::FindClose(find);
}

bool DeleteMatchingFiles(const Text& folder, const Text& pattern, const Text& excluded,
                         bool clearReadOnly) {
  if (folder.empty() || pattern.empty()) {
    return false;
  }
  std::vector<Text> files;
  FindMatchingFiles(folder, pattern, excluded, &files);
  bool allDeleted = true;
  for (const Text& path : files) {
    if (clearReadOnly) {
      SetReadOnly(path, false);
    }
    if (!os::DeleteFileW(path.c_str())) {
      allDeleted = false;
    }
  }
  return allDeleted;
}

Text MakeVersionedPath(const Text& folder, const Text& base, const Text& extension) {
  for (long long number = 1;; ++number) {
    Text candidate = folder + base + DecimalText(number);
    if (!extension.empty()) {
      candidate += u'.';
      candidate += extension;
    }
    if (!FileExists(candidate)) {
      return candidate;
    }
  }
}

Text VersionedToolbarPath(const Text& folder) {
  return MakeVersionedPath(folder, kToolbarFileBase, u"dll");
}

Text VersionedPathFor(const Text& folder, const Text& name) {
  Text stem = name;
  const std::size_t slash = name.rfind(u'/');
  if (slash != Text::npos && slash + 1 < name.size()) {
    stem = name.substr(slash + 1);
  }
  Text extension;
  const std::size_t dot = stem.rfind(u'.');
  if (dot != Text::npos) {
    extension = stem.substr(dot + 1);
    // "name." has no extension; Windows drops the trailing dot of a name.
    stem.erase(dot);
  }
  return MakeVersionedPath(folder, stem, extension);
}

}  // namespace vt
