// The stand-in's reader of resource-compiler output, on hand-made blobs,
// whole and damaged; and the program's Windows path. Stand-in only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "os/standin/resource_blob.h"
#include "os/standin/resource_module.h"

namespace standin {
namespace {

using Blob = std::vector<std::byte>;

void PutWord(Blob& out, unsigned value) {
  out.push_back(static_cast<std::byte>(value & 0xFF));
  out.push_back(static_cast<std::byte>((value >> 8) & 0xFF));
}

void PutDword(Blob& out, unsigned value) {
  PutWord(out, value & 0xFFFF);
  PutWord(out, value >> 16);
}

void PadTo4(Blob& out) {
  while (out.size() % 4 != 0) out.push_back(std::byte{0});
}

// A type or name field: an id as 0xFFFF and the id, a name as its units and
// a null.
struct Field {
  std::optional<unsigned> id;
  std::u16string name;
};
Field Id(unsigned id) { return {id, {}}; }
ResourceId Id6() { return ResourceId::FromArgument(os::RT_STRING); }
Field Name(std::u16string name) { return {std::nullopt, std::move(name)}; }

void PutField(Blob& out, const Field& field) {
  if (field.id) {
    PutWord(out, 0xFFFF);
    PutWord(out, *field.id);
    return;
  }
  for (char16_t c : field.name) PutWord(out, c);
  PutWord(out, 0);
}

// One record as the resource compiler writes it.
void PutRecord(Blob& out, const Field& type, const Field& name, const std::string& data,
               unsigned language = 0) {
  Blob header;
  PutField(header, type);
  PutField(header, name);
  while ((header.size() + 8) % 4 != 0) header.push_back(std::byte{0});
  PutDword(header, 0);        // DataVersion
  PutWord(header, 0x1030);    // MemoryFlags
  PutWord(header, language);  // LanguageId
  PutDword(header, 0);        // Version
  PutDword(header, 0);        // Characteristics
  PutDword(out, static_cast<unsigned>(data.size()));
  PutDword(out, static_cast<unsigned>(header.size() + 8));
  out.insert(out.end(), header.begin(), header.end());
  for (char c : data) out.push_back(static_cast<std::byte>(c));
  PadTo4(out);
}

// The empty record every file opens with, then three resources.
Blob GoodBlob() {
  Blob out;
  PutRecord(out, Id(0), Id(0), "");
  PutRecord(out, Id(6), Name(u"VERS"), std::string("4.0\0", 4));
  PutRecord(out, Name(u"DLL"), Id(210), "MZ\x90");
  PutRecord(out, Id(6), Name(u"LINGUA"), std::string("English\0", 8));
  return out;
}

std::string DataOf(const ResourceBlob& blob, const ResourceEntry& entry) {
  return std::string(reinterpret_cast<const char*>(blob.Data(entry)), entry.size);
}

// Every entry lies inside the bytes it was read from.
void ExpectInside(const ResourceBlob& blob, std::size_t size) {
  for (const ResourceEntry& entry : blob.Entries()) {
    EXPECT_LE(entry.offset, size);
    EXPECT_LE(entry.size, size - entry.offset);
  }
}

TEST(StandinResourceBlob, ReadsWholeRecords) {
  const Blob bytes = GoodBlob();
  const ResourceBlob blob = ResourceBlob::Parse(bytes);
  EXPECT_FALSE(blob.Damaged());
  ASSERT_EQ(blob.Entries().size(), 3u);  // the opening record is no resource

  const ResourceEntry* vers = blob.Find(Id6(), ResourceId::FromArgument(u"vers"));
  ASSERT_NE(vers, nullptr);
  EXPECT_EQ(DataOf(blob, *vers), std::string("4.0\0", 4));

  const ResourceEntry* dll =
      blob.Find(ResourceId::FromArgument(u"dll"), ResourceId::FromArgument(u"#210"));
  ASSERT_NE(dll, nullptr);
  EXPECT_EQ(DataOf(blob, *dll), "MZ\x90");

  EXPECT_EQ(blob.Find(Id6(), ResourceId::FromArgument(u"LOCALE")), nullptr);
  EXPECT_FALSE(blob.HasType(ResourceId::FromArgument(u"DAT")));
}

TEST(StandinResourceBlob, PrefersTheNeutralLanguageThenUsEnglish) {
  struct Case {
    std::vector<unsigned> languages;  // in the order stored
    unsigned chosen;
  };
  const Case cases[] = {
      {{0x0407, 0x0409, 0x0000}, 0x0000},
      {{0x0407, 0x0409}, 0x0409},
      {{0x0407, 0x040C}, 0x0407},
  };
  for (const Case& c : cases) {
    Blob bytes;
    PutRecord(bytes, Id(0), Id(0), "");
    for (unsigned language : c.languages) {
      PutRecord(bytes, Id(6), Name(u"TEXT"), std::to_string(language), language);
    }
    const ResourceBlob blob = ResourceBlob::Parse(bytes);
    const ResourceEntry* found = blob.Find(Id6(), ResourceId::FromArgument(u"TEXT"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->language, c.chosen);
    // A name in several languages is listed once.
    EXPECT_EQ(blob.NamesOf(Id6()).size(), 1u);
  }
}

TEST(StandinResourceBlob, EveryCutKeepsTheWholeRecordsBeforeIt) {
  const Blob bytes = GoodBlob();
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    // A copy of exactly that size, so that a read past it is a read past
    // the allocation (which the sanitizer build reports).
    const Blob cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    const ResourceBlob blob = ResourceBlob::Parse(cut);
    ExpectInside(blob, size);
    // Records start at 0, 32, 76 and 116; the DLL record's data ends at 115,
    // before its padding. A tail of fewer than four zeros reads as padding.
    const std::size_t whole = size >= 115 ? 2 : size >= 76 ? 1 : 0;
    EXPECT_EQ(blob.Entries().size(), whole) << "cut at " << size;
    const bool clean = size < 4 || size == 32 || size == 76 || size == 115 || size == 116;
    EXPECT_EQ(blob.Damaged(), !clean) << "cut at " << size;
  }
}

// Rewrites the DWORD at an offset.
Blob WithDword(Blob bytes, std::size_t at, unsigned value) {
  Blob word;
  PutDword(word, value);
  std::copy(word.begin(), word.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

TEST(StandinResourceBlob, DamagedRecordsEndTheWalk) {
  const Blob good = GoodBlob();
  // Records: the opening one at 0 (32 bytes), VERS at 32 (44), DLL at 76
  // (40), LINGUA at 116 (52).
  ASSERT_EQ(good.size(), 168u);
  const std::size_t second = 32;
  const std::size_t last = 116;
  struct Case {
    const char* what;
    Blob bytes;
    std::size_t entries;
  };
  Blob unterminated = good;
  // The VERS name's null becomes a letter and the header ends inside it.
  unterminated[second + 8 + 4 + 8] = std::byte{'X'};
  unterminated = WithDword(unterminated, second + 4, 8 + 4 + 10);
  const Case cases[] = {
      {"data size past the end", WithDword(good, second, 0xFFFFFF00u), 0},
      {"header size past the end", WithDword(good, second + 4, 0xFFFFFFF0u), 0},
      {"header too short for its fields", WithDword(good, second + 4, 8), 0},
      {"header size zero", WithDword(good, second + 4, 0), 0},
      {"header size not DWORD aligned", WithDword(good, second + 4, 45), 0},
      {"a name without its end", unterminated, 0},
      {"the last record's data past the end", WithDword(good, last, 1000), 2},
  };
  for (const Case& c : cases) {
    const ResourceBlob blob = ResourceBlob::Parse(c.bytes);
    EXPECT_TRUE(blob.Damaged()) << c.what;
    EXPECT_EQ(blob.Entries().size(), c.entries) << c.what;
    ExpectInside(blob, c.bytes.size());
  }
}

TEST(StandinResourceBlob, ReadsFromAnOddAddress) {
  const Blob good = GoodBlob();
  Blob shifted(good.size() + 1);
  std::copy(good.begin(), good.end(), shifted.begin() + 1);
  const ResourceBlob blob = ResourceBlob::Parse(std::span<const std::byte>(shifted).subspan(1));
  EXPECT_FALSE(blob.Damaged());
  ASSERT_EQ(blob.Entries().size(), 3u);
  const ResourceEntry* lingua = blob.Find(Id6(), ResourceId::FromArgument(u"LINGUA"));
  ASSERT_NE(lingua, nullptr);
  EXPECT_EQ(DataOf(blob, *lingua), std::string("English\0", 8));
}

TEST(StandinResourceBlob, SurvivesScrambledBytes) {
  // A fixed sequence of byte changes over the good blob: whatever they do to
  // the lengths and names, the reader stays inside the bytes.
  const Blob good = GoodBlob();
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 3000; ++round) {
    Blob bytes = good;
    const int changes = 1 + static_cast<int>(next() % 4);
    for (int i = 0; i < changes; ++i) {
      bytes[next() % bytes.size()] = static_cast<std::byte>(next() & 0xFF);
    }
    bytes.resize(next() % (bytes.size() + 1));
    const ResourceBlob blob = ResourceBlob::Parse(bytes);
    ExpectInside(blob, bytes.size());
    for (const ResourceEntry& entry : blob.Entries()) {
      (void)blob.Find(entry.type, entry.name);
    }
  }
}

TEST(StandinResourceBlob, NumbersWrittenAsText) {
  struct Case {
    const char16_t* argument;
    bool isNumber;
    unsigned number;
  };
  const Case cases[] = {
      {u"#210", true, 210}, {u"#0301", true, 301}, {u"#", false, 0},
      {u"#12a", false, 0},  {u"210", false, 0},
  };
  for (const Case& c : cases) {
    const ResourceId id = ResourceId::FromArgument(c.argument);
    EXPECT_EQ(id.isNumber, c.isNumber);
    if (c.isNumber) {
      EXPECT_EQ(id.number, c.number);
    }
  }
}

TEST(StandinResourceModule, ProgramsOnTheMachinesDriveAreOnC) {
  const char* previous = std::getenv("VANTOR_ROOT");
  const std::string saved = previous != nullptr ? previous : "";
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("vt-module-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "drive_c" / "Program Files");
  ::setenv("VANTOR_ROOT", root.c_str(), 1);

  EXPECT_EQ(WindowsPathOf(root / "drive_c" / "Program Files" / "setup"),
            u"C:\\Program Files\\setup");
  EXPECT_EQ(WindowsPathOf("/usr/lib/setup"), u"Z:\\usr\\lib\\setup");
  // A folder beside the drive is not on it.
  EXPECT_EQ(WindowsPathOf(root / "drive_cx" / "setup").substr(0, 3), u"Z:\\");

  if (previous != nullptr) {
    ::setenv("VANTOR_ROOT", saved.c_str(), 1);
  } else {
    ::unsetenv("VANTOR_ROOT");
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace standin
