// Icons of the program's resources on the stand-in.
//
// An icon resource is a group (RT_GROUP_ICON: a directory of the sizes and
// colour depths on offer, each naming an RT_ICON resource by id) and its
// images (RT_ICON: the bytes an .ico file holds for the image, a DIB or a
// PNG). The chosen image is wrapped in a one-image .ico file for
// gdk-pixbuf's reader, and scaled when its size is not the one asked for.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/resources.h"
#include "os/standin/desktop/gtk_windowing.h"
#include "os/windowing.h"

namespace standin {

namespace {

struct Icon {
  GdkPixbuf* pixbuf;
};

// The seam has no DestroyIcon: an icon is made once for each name and size
// and kept for the life of the process, as a shared icon is on Windows.
struct IconKey {
  std::u16string name;  // "#id" for a numbered icon
  int width;
  int height;
  // clang-tidy 14 takes the defaulted comparison's 0 for a null pointer.
  auto operator<=>(const IconKey&) const = default;  // NOLINT(modernize-use-nullptr)
};
std::mutex iconMutex;
std::map<IconKey, std::unique_ptr<Icon>> icons;

constexpr std::size_t kDirectoryHeaderSize = 6;
constexpr std::size_t kGroupEntrySize = 14;
constexpr std::size_t kFileEntrySize = 16;

struct GroupEntry {
  int width;
  int height;
  int bitCount;
  os::WORD id;
};

// "#id", the name Windows gives a numbered resource in text.
std::u16string NumberedName(unsigned value) {
  std::u16string digits;
  do {
    digits.push_back(static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  std::u16string name(1, u'#');
  name.append(digits.rbegin(), digits.rend());
  return name;
}

std::u16string UpperCase(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}

os::WORD Word(const unsigned char* bytes) {
  return static_cast<os::WORD>(bytes[0] | (bytes[1] << 8));
}

void PutWord(std::vector<unsigned char>& out, std::uint32_t value) {
  out.push_back(static_cast<unsigned char>(value));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

void PutDword(std::vector<unsigned char>& out, std::uint32_t value) {
  PutWord(out, value & 0xFFFF);
  PutWord(out, value >> 16);
}

// The bytes of one resource of the module; empty when it has none.
std::vector<unsigned char> ResourceBytes(os::HINSTANCE instance, os::LPCWSTR name,
                                         os::LPCWSTR type) {
  os::HRSRC resource = os::FindResourceW(instance, name, type);
  if (resource == nullptr) return {};
  const auto* data =
      static_cast<const unsigned char*>(os::LockResource(os::LoadResource(instance, resource)));
  if (data == nullptr) return {};
  return std::vector<unsigned char>(data, data + os::SizeofResource(instance, resource));
}

std::vector<GroupEntry> ReadGroup(const std::vector<unsigned char>& group) {
  std::vector<GroupEntry> entries;
  if (group.size() < kDirectoryHeaderSize || Word(&group[2]) != 1) return entries;
  const std::size_t count = Word(&group[4]);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kDirectoryHeaderSize + i * kGroupEntrySize;
    if (at + kGroupEntrySize > group.size()) break;
    const unsigned char* entry = &group[at];
    // A width or height of 0 stands for 256.
    entries.push_back(GroupEntry{entry[0] != 0 ? entry[0] : 256, entry[1] != 0 ? entry[1] : 256,
                                 Word(&entry[6]), Word(&entry[12])});
  }
  return entries;
}

// The image Windows would take: the asked size if there is one, else the
// nearest larger one (scaled down), else the largest; then the most colours.
const GroupEntry* Choose(const std::vector<GroupEntry>& entries, int width, int height) {
  const GroupEntry* best = nullptr;
  auto distance = [&](const GroupEntry& entry) {
    const int over = entry.width - width + entry.height - height;
    return over >= 0 ? over : 100000 - over;
  };
  for (const GroupEntry& entry : entries) {
    if (best == nullptr || distance(entry) < distance(*best) ||
        (distance(entry) == distance(*best) && entry.bitCount > best->bitCount)) {
      best = &entry;
    }
  }
  return best;
}

GdkPixbuf* ReadImage(const GroupEntry& entry, const std::vector<unsigned char>& image) {
  std::vector<unsigned char> file;
  PutWord(file, 0);
  PutWord(file, 1);  // an icon
  PutWord(file, 1);  // one image
  file.push_back(static_cast<unsigned char>(entry.width & 0xFF));
  file.push_back(static_cast<unsigned char>(entry.height & 0xFF));
  file.push_back(0);
  file.push_back(0);
  PutWord(file, 1);
  PutWord(file, static_cast<std::uint32_t>(entry.bitCount));
  PutDword(file, static_cast<std::uint32_t>(image.size()));
  PutDword(file, static_cast<std::uint32_t>(kDirectoryHeaderSize + kFileEntrySize));
  file.insert(file.end(), image.begin(), image.end());

  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("ico", nullptr);
  if (loader == nullptr) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, file.data(), file.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

GdkPixbuf* PixbufOfIcon(os::HICON icon) {
  return icon != nullptr ? reinterpret_cast<Icon*>(icon)->pixbuf : nullptr;
}

}  // namespace standin

namespace os::desktop {

HICON LoadIconResource(HINSTANCE instance, LPCWSTR name, int width, int height) {
  if (name == nullptr || width <= 0 || height <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  standin::IconKey key{
      IsIntResource(name) ? standin::NumberedName(IntResourceId(name)) : standin::UpperCase(name),
      width, height};
  std::lock_guard<std::mutex> lock(standin::iconMutex);
  if (auto found = standin::icons.find(key); found != standin::icons.end()) {
    return reinterpret_cast<HICON>(found->second.get());
  }
  const std::vector<unsigned char> group = standin::ResourceBytes(instance, name, RT_GROUP_ICON);
  if (group.empty()) return nullptr;
  const std::vector<standin::GroupEntry> entries = standin::ReadGroup(group);
  const standin::GroupEntry* entry = standin::Choose(entries, width, height);
  if (entry == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const std::vector<unsigned char> image =
      standin::ResourceBytes(instance, MakeIntResource(entry->id), RT_ICON);
  GdkPixbuf* pixbuf = image.empty() ? nullptr : standin::ReadImage(*entry, image);
  if (pixbuf == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  if (gdk_pixbuf_get_width(pixbuf) != width || gdk_pixbuf_get_height(pixbuf) != height) {
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, width, height, GDK_INTERP_BILINEAR);
    g_object_unref(pixbuf);
    pixbuf = scaled;
  }
  auto& icon = standin::icons[key];
  icon = std::make_unique<standin::Icon>(standin::Icon{pixbuf});
  return reinterpret_cast<HICON>(icon.get());
}

}  // namespace os::desktop
