// The running program's module and resources on the stand-in, and code-page
// conversion. The resources are the .res bytes linked into the program
// (resource_blob.h); the rules are the ones Windows applies to a module's
// resource directory.
#include "os/resources.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "os/files.h"
#include "os/standin/machine.h"
#include "os/standin/resource_blob.h"
#include "os/standin/resource_module.h"
#include "os/standin/text_encoding.h"

namespace os {

namespace {

using standin::ProgramResources;
using standin::ResourceBlob;
using standin::ResourceEntry;
using standin::ResourceId;

// Error codes the seam's headers do not name (winerror.h).

constexpr DWORD kMbPrecomposed = 0x1;
constexpr DWORD kMbErrInvalidChars = 0x8;
constexpr UINT kCodePage1252 = 1252;

// The program's module handle: only its identity matters.
char programModule;

HMODULE ProgramModule() { return reinterpret_cast<HMODULE>(&programModule); }

// The resources of a module handle; a null handle is the program, as on
// Windows. Null for any other module.
const ResourceBlob* ResourcesOf(HMODULE module) {
  if (module == nullptr || module == ProgramModule()) return &ProgramResources();
  return nullptr;
}

// A resource handle is the address of its index entry; anything else is
// refused rather than followed.
const ResourceEntry* EntryOf(const ResourceBlob& blob, HRSRC resource) {
  const auto& entries = blob.Entries();
  for (const ResourceEntry& entry : entries) {
    if (reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(&entry)) == resource) return &entry;
  }
  return nullptr;
}

std::filesystem::path ProgramPath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName == nullptr) return ProgramModule();
  // The program's own file name, with or without its extension, also names
  // it; the stand-in has no other modules to find.
  const std::u16string wanted(moduleName);
  const std::filesystem::path path = ProgramPath();
  const ResourceId fileName{false, 0, standin::Utf8ToUtf16(path.filename().string())};
  const ResourceId stem{false, 0, standin::Utf8ToUtf16(path.stem().string())};
  const ResourceId asked{false, 0, wanted};
  if (!wanted.empty() && (asked.Matches(fileName) || asked.Matches(stem))) {
    return ProgramModule();
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD bufferChars) {
  if (module != nullptr && module != ProgramModule()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return standin::CopyModulePath(standin::WindowsPathOf(ProgramPath()), buffer, bufferChars);
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  const ResourceBlob* blob = ResourcesOf(module);
  if (blob == nullptr || blob->Entries().empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const ResourceId typeId = ResourceId::FromArgument(type);
  const ResourceEntry* entry = blob->Find(typeId, ResourceId::FromArgument(name));
  if (entry == nullptr) {
    SetLastError(blob->HasType(typeId) ? ERROR_RESOURCE_NAME_NOT_FOUND
                                       : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(entry));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  const ResourceBlob* blob = ResourcesOf(module);
  const ResourceEntry* entry = blob != nullptr ? EntryOf(*blob, resource) : nullptr;
  if (entry == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The program's resources are mapped with it: the handle is the data.
  return const_cast<std::byte*>(blob->Data(*entry));
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  const ResourceBlob* blob = ResourcesOf(module);
  const ResourceEntry* entry = blob != nullptr ? EntryOf(*blob, resource) : nullptr;
  if (entry == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return entry->size;
}

void* LockResource(HGLOBAL data) { return data; }

BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW callback, LONG_PTR param) {
  const ResourceBlob* blob = ResourcesOf(module);
  if (blob == nullptr || blob->Entries().empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  const std::vector<const ResourceEntry*> names = blob->NamesOf(ResourceId::FromArgument(type));
  if (names.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  for (const ResourceEntry* entry : names) {
    // A string name reaches the callback as a writable copy, so the callback
    // cannot change the index.
    std::u16string copy = entry->name.name;
    const LPWSTR name = entry->name.isNumber
                            ? const_cast<LPWSTR>(MakeIntResource(entry->name.number))
                            : copy.data();
    if (!callback(module, type, name, param)) {
      SetLastError(os::ERROR_RESOURCE_ENUM_USER_STOP);
      return 0;
    }
  }
  return 1;
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferChars) {
  if (buffer == nullptr || bufferChars < 0) return 0;
  const ResourceBlob* blob = ResourcesOf(instance);
  if (blob == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  // Sixteen counted strings a block; block n holds ids (n - 1) * 16 onwards.
  const WORD lowId = static_cast<WORD>(id & 0xFFFF);
  const ResourceEntry* block =
      blob->Find(ResourceId::FromArgument(RT_STRING),
                 ResourceId::FromArgument(MakeIntResource(static_cast<WORD>((lowId >> 4) + 1))));
  if (block == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  const std::byte* data = blob->Data(*block);
  const std::size_t size = block->size;
  std::size_t at = 0;
  WORD length = 0;
  for (unsigned position = 0;; ++position) {
    if (size - at < 2) return 0;  // a block cut short holds no more strings
    std::memcpy(&length, data + at, 2);
    at += 2;
    if (position == static_cast<unsigned>(lowId & 0xF)) break;
    if ((size - at) / 2 < length) return 0;
    at += std::size_t{length} * 2;
  }
  const std::size_t available = (size - at) / 2;
  const std::size_t chars = std::min<std::size_t>(length, available);
  if (bufferChars == 0) {
    // The caller asked for the string in place: read-only and not null
    // terminated, its length the result.
    *reinterpret_cast<LPWSTR*>(buffer) =
        reinterpret_cast<LPWSTR>(const_cast<std::byte*>(data + at));
    return static_cast<int>(chars);
  }
  const std::size_t copied =
      std::min<std::size_t>(chars, static_cast<std::size_t>(bufferChars) - 1);
  std::memcpy(buffer, data + at, copied * 2);
  buffer[copied] = u'\0';
  return static_cast<int>(copied);
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int bytes, LPWSTR wide,
                        int wideChars) {
  if (text == nullptr || bytes == 0 || bytes < -1 || wideChars < 0 ||
      (wideChars > 0 && wide == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::size_t length = bytes == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(bytes);
  const std::string_view input(text, length);
  std::u16string converted;
  switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
    case kCodePage1252:
      // Composition forms and glyph characters are not offered here.
      if ((flags & ~(kMbPrecomposed | kMbErrInvalidChars)) != 0) {
        SetLastError(os::ERROR_INVALID_FLAGS);
        return 0;
      }
      converted.reserve(length);
      for (char c : input)
        converted.push_back(standin::Cp1252ToUtf16(static_cast<unsigned char>(c)));
      break;
    case CP_UTF8: {
      if ((flags & ~kMbErrInvalidChars) != 0) {
        SetLastError(os::ERROR_INVALID_FLAGS);
        return 0;
      }
      bool invalid = false;
      converted = standin::Utf8ToUtf16(input, &invalid);
      if (invalid && (flags & kMbErrInvalidChars) != 0) {
        SetLastError(os::ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
  if (converted.size() > static_cast<std::size_t>(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int needed = static_cast<int>(converted.size());
  if (wideChars == 0) return needed;
  if (needed > wideChars) {
    // Windows fills what fits before it gives up.
    std::copy_n(converted.begin(), wideChars, wide);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(converted.begin(), converted.end(), wide);
  return needed;
}

}  // namespace os

namespace standin {

std::u16string WindowsPathOf(const std::filesystem::path& path) {
  // Both sides without symbolic links, so that a machine reached through one
  // still holds its programs.
  std::error_code error;
  const std::filesystem::path driveC =
      std::filesystem::weakly_canonical(DefaultRoot() / "drive_c", error);
  std::error_code pathError;
  std::filesystem::path unixPath = std::filesystem::weakly_canonical(path, pathError);
  if (pathError) unixPath = path;
  std::u16string windowsPath;
  std::filesystem::path rest;
  if (!error) {
    const std::filesystem::path relative = unixPath.lexically_relative(driveC);
    if (!relative.empty() && *relative.begin() != "..") {
      windowsPath = u"C:\\";
      rest = relative == "." ? std::filesystem::path() : relative;
    }
  }
  if (windowsPath.empty()) {
    windowsPath = u"Z:";
    rest = unixPath;
  }
  const std::string bytes = rest.string();
  for (char16_t c : Utf8ToUtf16(bytes)) windowsPath.push_back(c == u'/' ? u'\\' : c);
  return windowsPath;
}

os::DWORD CopyModulePath(const std::u16string& path, os::LPWSTR buffer, os::DWORD bufferChars) {
  if (bufferChars == 0) {
    os::SetLastError(os::ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= bufferChars) {
    std::copy_n(path.begin(), bufferChars - 1, buffer);
    buffer[bufferChars - 1] = u'\0';
    os::SetLastError(os::ERROR_INSUFFICIENT_BUFFER);
    return bufferChars;
  }
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = u'\0';
  return static_cast<os::DWORD>(path.size());
}

}  // namespace standin
