#include "os/standin/resource_blob.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

// The resource compiler's output, linked into programs by
// cmake/Resources.cmake. Weak, so that tools without resources still link and
// simply have none.
extern "C" {
extern const unsigned char vt_resource_blob[] __attribute__((weak));
extern const unsigned char vt_resource_blob_end[] __attribute__((weak));
}

namespace standin {

namespace {

constexpr os::WORD kIdMarker = 0xFFFF;
// DataVersion, MemoryFlags, LanguageId, Version, Characteristics.
constexpr std::size_t kFixedTail = 16;
constexpr std::size_t kLanguageAt = 6;  // within that tail
constexpr os::WORD kLangNeutral = 0x0000;
constexpr os::WORD kLangEnglishUs = 0x0409;

// Windows upper-cases resource names when it looks them up. The compiler
// already stored them upper-cased; names are ASCII in practice, and Latin-1
// letters are folded as well.
char16_t Upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x0178;
  return c;
}

std::u16string UpperCased(const std::u16string& text) {
  std::u16string out = text;
  for (char16_t& c : out) c = Upper(c);
  return out;
}

// A bounded little-endian reader over the blob: every read checks the end it
// was given, so damaged lengths can only end the walk, never overrun.
class Reader {
 public:
  Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}

  bool Word(std::size_t at, std::size_t end, os::WORD* out) const {
    if (end > bytes_.size() || at > end || end - at < 2) return false;
    unsigned char b[2];
    std::memcpy(b, bytes_.data() + at, 2);
    *out = static_cast<os::WORD>(b[0] | (b[1] << 8));
    return true;
  }

  bool Dword(std::size_t at, std::size_t end, os::DWORD* out) const {
    if (end > bytes_.size() || at > end || end - at < 4) return false;
    unsigned char b[4];
    std::memcpy(b, bytes_.data() + at, 4);
    *out = static_cast<os::DWORD>(b[0]) | (static_cast<os::DWORD>(b[1]) << 8) |
           (static_cast<os::DWORD>(b[2]) << 16) | (static_cast<os::DWORD>(b[3]) << 24);
    return true;
  }

  // A type or name field at *at, which ends before end: either the id marker
  // and a 16-bit id, or UTF-16 text up to its null.
  bool Id(std::size_t* at, std::size_t end, ResourceId* out) const {
    os::WORD first = 0;
    if (!Word(*at, end, &first)) return false;
    if (first == kIdMarker) {
      os::WORD id = 0;
      if (!Word(*at + 2, end, &id)) return false;
      out->isNumber = true;
      out->number = id;
      *at += 4;
      return true;
    }
    out->isNumber = false;
    out->name.clear();
    std::size_t pos = *at;
    for (;;) {
      os::WORD unit = 0;
      if (!Word(pos, end, &unit)) return false;  // no null before the header ends
      pos += 2;
      if (unit == 0) break;
      out->name.push_back(static_cast<char16_t>(unit));
    }
    *at = pos;
    return true;
  }

 private:
  std::span<const std::byte> bytes_;
};

std::size_t AlignUp4(std::size_t value) { return (value + 3) & ~static_cast<std::size_t>(3); }

bool AllZero(std::span<const std::byte> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; });
}

// Where a language stands in a lookup's preference; lower wins.
int LanguageRank(os::WORD language) {
  if (language == kLangNeutral) return 0;
  if (language == kLangEnglishUs) return 1;
  return 2;
}

// The order of a module's resource directory: names before ids, names by
// their upper-cased code units, ids ascending.
bool DirectoryOrder(const ResourceId& a, const ResourceId& b) {
  if (a.isNumber != b.isNumber) return !a.isNumber;
  if (a.isNumber) return a.number < b.number;
  return UpperCased(a.name) < UpperCased(b.name);
}

}  // namespace

ResourceId ResourceId::FromArgument(os::LPCWSTR argument) {
  ResourceId id;
  if (os::IsIntResource(argument)) {
    id.isNumber = true;
    id.number = os::IntResourceId(argument);
    return id;
  }
  std::u16string text(argument);
  // "#123" names id 123, as Windows reads it.
  if (text.size() > 1 && text[0] == u'#') {
    unsigned value = 0;
    bool digits = true;
    for (std::size_t i = 1; i < text.size() && digits; ++i) {
      if (text[i] < u'0' || text[i] > u'9') {
        digits = false;
      } else {
        value = (value * 10 + (text[i] - u'0')) & 0xFFFF;
      }
    }
    if (digits) {
      id.isNumber = true;
      id.number = static_cast<os::WORD>(value);
      return id;
    }
  }
  id.name = std::move(text);
  return id;
}

bool ResourceId::Matches(const ResourceId& other) const {
  if (isNumber != other.isNumber) return false;
  if (isNumber) return number == other.number;
  if (name.size() != other.name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (Upper(name[i]) != Upper(other.name[i])) return false;
  }
  return true;
}

ResourceBlob ResourceBlob::Parse(std::span<const std::byte> bytes) {
  ResourceBlob blob;
  blob.bytes_ = bytes;
  const Reader reader(bytes);
  const std::size_t size = bytes.size();
  std::size_t pos = 0;
  while (pos < size) {
    os::DWORD dataSize = 0;
    os::DWORD headerSize = 0;
    if (!reader.Dword(pos, size, &dataSize) || !reader.Dword(pos + 4, size, &headerSize)) {
      // Less than a DWORD of zeros is the last record's alignment padding;
      // anything else is a record cut short.
      blob.damaged_ = size - pos >= 4 || !AllZero(bytes.subspan(pos));
      break;
    }
    // The header keeps its data DWORD aligned, as the string table's
    // counted strings, lent out in place, need.
    if (headerSize > size - pos || headerSize % 4 != 0) {
      blob.damaged_ = true;
      break;
    }
    const std::size_t headerEnd = pos + headerSize;
    std::size_t at = pos + 8;
    ResourceEntry entry;
    if (!reader.Id(&at, headerEnd, &entry.type) || !reader.Id(&at, headerEnd, &entry.name)) {
      blob.damaged_ = true;
      break;
    }
    at = AlignUp4(at);
    if (at > headerEnd || headerEnd - at < kFixedTail ||
        !reader.Word(at + kLanguageAt, headerEnd, &entry.language)) {
      blob.damaged_ = true;
      break;
    }
    // The data follows the header as its size says, whatever came before.
    if (dataSize > size - headerEnd) {
      blob.damaged_ = true;
      break;
    }
    entry.offset = headerEnd;
    entry.size = dataSize;
    // Type 0 is the empty record that opens every file; it is no resource.
    if (!(entry.type.isNumber && entry.type.number == 0)) {
      blob.entries_.push_back(std::move(entry));
    }
    const std::size_t next = AlignUp4(headerEnd + dataSize);
    pos = next > size ? size : next;
  }
  return blob;
}

const ResourceEntry* ResourceBlob::Find(const ResourceId& type, const ResourceId& name) const {
  const ResourceEntry* best = nullptr;
  for (const ResourceEntry& entry : entries_) {
    if (!entry.type.Matches(type) || !entry.name.Matches(name)) continue;
    if (best == nullptr || LanguageRank(entry.language) < LanguageRank(best->language)) {
      best = &entry;
    }
  }
  return best;
}

bool ResourceBlob::HasType(const ResourceId& type) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const ResourceEntry& entry) { return entry.type.Matches(type); });
}

std::vector<const ResourceEntry*> ResourceBlob::NamesOf(const ResourceId& type) const {
  std::vector<const ResourceEntry*> names;
  for (const ResourceEntry& entry : entries_) {
    if (!entry.type.Matches(type)) continue;
    const bool seen = std::any_of(names.begin(), names.end(), [&](const ResourceEntry* known) {
      return known->name.Matches(entry.name);
    });
    if (!seen) names.push_back(&entry);
  }
  std::stable_sort(names.begin(), names.end(), [](const ResourceEntry* a, const ResourceEntry* b) {
    return DirectoryOrder(a->name, b->name);
  });
  return names;
}

namespace {

ResourceBlob& ProgramBlob() {
  static ResourceBlob blob = [] {
    const unsigned char* first = vt_resource_blob;
    const unsigned char* last = vt_resource_blob_end;
    if (first == nullptr || last == nullptr || last < first) return ResourceBlob::Parse({});
    // The calls read a few small resources and write the payloads out
    // whole: no reading ahead around each page that is touched.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(first) / page * page;
    ::madvise(reinterpret_cast<void*>(from), reinterpret_cast<std::uintptr_t>(last) - from,
              MADV_RANDOM);
    const auto* begin = reinterpret_cast<const std::byte*>(first);
    const auto* end = reinterpret_cast<const std::byte*>(last);
    return ResourceBlob::Parse(std::span<const std::byte>(begin, end));
  }();
  return blob;
}

}  // namespace

const ResourceBlob& ProgramResources() { return ProgramBlob(); }

void ReplaceProgramResources(std::span<const std::byte> bytes) {
  ProgramBlob() = ResourceBlob::Parse(bytes);
}

void ReleaseResourcePages(const void* data, std::size_t size) {
  if (vt_resource_blob == nullptr || vt_resource_blob_end == nullptr) return;
  const auto first = reinterpret_cast<std::uintptr_t>(vt_resource_blob);
  const auto last = reinterpret_cast<std::uintptr_t>(vt_resource_blob_end);
  auto begin = reinterpret_cast<std::uintptr_t>(data);
  auto end = begin + size;
  if (begin < first || end > last || begin >= end) return;
  // Only whole pages that hold nothing but those bytes.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  begin = (begin + page - 1) / page * page;
  end = end / page * page;
  if (begin < end) {
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
  }
}

}  // namespace standin
