// The resources of a stand-in program: the bytes of the .res file that the
// resource compiler wrote, linked into the program, and an index over them.
//
// A .res file is a sequence of records, each a RESOURCEHEADER followed by the
// resource's data, both DWORD aligned. The header holds the data size, its own
// size, the type and the name (each a 0xFFFF marker with a 16-bit id, or a
// null-terminated UTF-16 string), then DataVersion, MemoryFlags, LanguageId,
// Version and Characteristics. The first record is an empty one that only
// marks the file as 32-bit.
//
// The bytes may come from anywhere (tests and fuzzing hand us damaged ones), so
// the index is built once by a reader that checks every length against the end
// of the span and stops at the first record that does not fit.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "os/types.h"

namespace standin {

// A resource type or name: a 16-bit id, or a string as the compiler stored it.
struct ResourceId {
  bool isNumber = false;
  os::WORD number = 0;
  std::u16string name;

  // The id a lookup argument stands for: MAKEINTRESOURCE values are ids, a
  // string "#123" is id 123, any other string is a name.
  static ResourceId FromArgument(os::LPCWSTR argument);
  // Names compare without regard to case, as Windows upper-cases both sides.
  bool Matches(const ResourceId& other) const;
};

struct ResourceEntry {
  ResourceId type;
  ResourceId name;
  os::WORD language = 0;
  std::size_t offset = 0;  // of the data, from the start of the blob
  os::DWORD size = 0;
};

class ResourceBlob {
 public:
  // Reads every whole record of the span. Records after the first damaged one
  // are lost; the ones before it stay usable.
  static ResourceBlob Parse(std::span<const std::byte> bytes);

  const std::vector<ResourceEntry>& Entries() const { return entries_; }
  // True when the span ended in the middle of a record or a record's lengths
  // did not add up.
  bool Damaged() const { return damaged_; }

  // The entry for the type and name in the language a lookup prefers (neutral,
  // then US English, then the first one stored); null when there is none.
  const ResourceEntry* Find(const ResourceId& type, const ResourceId& name) const;
  bool HasType(const ResourceId& type) const;
  // The names of one type as a module's resource directory orders them: string
  // names first in upper-case code-unit order, then ids ascending; each once.
  std::vector<const ResourceEntry*> NamesOf(const ResourceId& type) const;

  const std::byte* Data(const ResourceEntry& entry) const { return bytes_.data() + entry.offset; }

 private:
  std::span<const std::byte> bytes_;
  std::vector<ResourceEntry> entries_;
  bool damaged_ = false;
};

// The resources linked into the running program (empty when it has none).
const ResourceBlob& ProgramResources();
// Puts the resources of other bytes in the program's place, so that tests and
// fuzzing can hand the resource calls any blob. The bytes must outlive their
// use; handles taken from the resources before are no longer valid.
void ReplaceProgramResources(std::span<const std::byte> bytes);

// Lets go of the pages of the program's own linked resource bytes within
// [data, data + size), once a caller is done reading them (nothing outside
// those bytes is touched). They are pages of the program file, read-only,
// and come back from it when read again; so a payload written out from its
// resource does not stay resident as a whole, as a mapped image's pages on
// Windows do not have to either.
void ReleaseResourcePages(const void* data, std::size_t size);

}  // namespace standin
