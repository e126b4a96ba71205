// The stand-in's reader of the linked resource blob, and the program's text
// calls over it: the input is put in the place of the program's resources.
//
// Damaged blobs (records cut short, sizes past the end, odd alignment, names
// without their null) must never be read outside the input (AddressSanitizer
// watches the input's exact bytes), every entry the reader keeps must lie
// inside the input, and ReadTextResource, LoadText and LoadStringW must give
// texts made of the entry's own bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/texts.h"
#include "fuzz_input.h"
#include "os/resources.h"
#include "os/standin/resource_blob.h"
#include "os/standin/text_encoding.h"

namespace {

using standin::ResourceBlob;
using standin::ResourceEntry;
using standin::ResourceId;
using vt::Text;

const ResourceId kTextType = ResourceId::FromArgument(os::RT_STRING);

void CheckIndex(const ResourceBlob& blob, std::size_t size) {
  for (const ResourceEntry& entry : blob.Entries()) {
    FUZZ_CHECK(entry.offset <= size);
    FUZZ_CHECK(entry.size <= size - entry.offset);
    const ResourceEntry* found = blob.Find(entry.type, entry.name);
    FUZZ_CHECK(found != nullptr);
    FUZZ_CHECK(found->type.Matches(entry.type) && found->name.Matches(entry.name));
    FUZZ_CHECK(blob.HasType(entry.type));
    // Names of a type: each once, string names before ids.
    const std::vector<const ResourceEntry*> names = blob.NamesOf(entry.type);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) {
        FUZZ_CHECK(!names[i - 1]->name.isNumber || names[i]->name.isNumber);
      }
      for (std::size_t k = i + 1; k < names.size(); ++k) {
        FUZZ_CHECK(!names[i]->name.Matches(names[k]->name));
      }
    }
  }
}

// A named text is the entry's bytes but the last, each byte one unit.
void CheckNamedText(const ResourceBlob& blob, const Text& name) {
  const Text text = vt::ReadTextResource(name);
  const ResourceEntry* entry = blob.Find(kTextType, ResourceId::FromArgument(name.c_str()));
  if (entry == nullptr || entry->size < 2) {
    FUZZ_CHECK(text.empty());
    return;
  }
  FUZZ_CHECK(text.size() == entry->size - 1);
  const auto* bytes = reinterpret_cast<const unsigned char*>(blob.Data(*entry));
  for (std::size_t i = 0; i < text.size(); ++i) {
    FUZZ_CHECK(text[i] == standin::Cp1252ToUtf16(bytes[i]));
  }
}

// Every id of a string block: the text LoadStringW lends must lie inside the
// block, a copy must be cut to the buffer and ended with a null.
void CheckStringBlock(const ResourceEntry& block, const std::byte* first, const std::byte* last) {
  if (block.name.number == 0) {
    return;  // block 0 would hold ids below 0
  }
  const unsigned base = (block.name.number - 1u) * 16u;
  for (unsigned id = base; id < base + 16; ++id) {
    const char16_t* lent = nullptr;
    const int length = os::LoadStringW(nullptr, id, reinterpret_cast<os::LPWSTR>(&lent), 0);
    FUZZ_CHECK(length >= 0);
    if (length > 0) {
      const auto* from = reinterpret_cast<const std::byte*>(lent);
      FUZZ_CHECK(from >= first && from <= last);
      FUZZ_CHECK(static_cast<std::size_t>(length) * 2 <= static_cast<std::size_t>(last - from));
    }
    FUZZ_CHECK(vt::LoadText(id).size() == static_cast<std::size_t>(length));
    char16_t small[4];
    const int copied = os::LoadStringW(nullptr, id, small, 4);
    FUZZ_CHECK(copied >= 0 && copied <= 3 && copied <= length);
    if (length > 0) {
      FUZZ_CHECK(small[copied] == u'\0');
    }
  }
}

os::BOOL OS_CALLBACK CountName(os::HMODULE, os::LPCWSTR, os::LPWSTR, os::LONG_PTR count) {
  ++*reinterpret_cast<std::size_t*>(count);
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  const ResourceBlob blob = ResourceBlob::Parse(bytes);
  CheckIndex(blob, size);

  standin::ReplaceProgramResources(bytes);
  const ResourceBlob& program = standin::ProgramResources();
  for (const Text name : {u"VERS", u"LOCALE", u"PLATFORM", u"LINGUA", u"BRANDSCRIPTS", u"VENDOR"}) {
    CheckNamedText(program, name);
  }
  for (const ResourceEntry& entry : program.Entries()) {
    if (!entry.type.Matches(kTextType)) {
      continue;
    }
    if (entry.name.isNumber) {
      CheckStringBlock(entry, bytes.data(), bytes.data() + bytes.size());
    } else if (!entry.name.name.empty() && entry.name.name[0] != u'#') {
      CheckNamedText(program, entry.name.name);
    }
  }
  FUZZ_CHECK(!vt::GetLocale().empty());
  vt::WindowTitle();
  for (const ResourceEntry& entry : program.Entries()) {
    std::size_t count = 0;
    const os::LPCWSTR type =
        entry.type.isNumber ? os::MakeIntResource(entry.type.number) : entry.type.name.c_str();
    if (!entry.type.isNumber && (entry.type.name.empty() || entry.type.name[0] == u'#')) {
      continue;  // such a name cannot be asked for by its text
    }
    os::EnumResourceNamesW(nullptr, type, CountName, reinterpret_cast<os::LONG_PTR>(&count));
    FUZZ_CHECK(count == program.NamesOf(entry.type).size());
  }
  // The input goes away after this run.
  standin::ReplaceProgramResources({});
  return 0;
}
