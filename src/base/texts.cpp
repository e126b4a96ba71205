#include "base/texts.h"

#include "base/module.h"
#include "base/string_ids.h"
#include "os/resources.h"
#include "platform/files.h"

namespace vt {

Text ReadTextResource(const Text& name) {
  os::DWORD size = 0;
  const auto* bytes = reinterpret_cast<const char*>(
      LoadResourceBytes(OwnModule(), name.c_str(), os::RT_STRING, &size));
  if (size == 0 || bytes == nullptr) {
    return Text();
  }
  // The last byte is the terminating zero and is not part of the text.
  int count = static_cast<int>(size - 1);
  if (count == 0) {
    return Text();
  }
  int units = os::MultiByteToWideChar(os::CP_THREAD_ACP, 0, bytes, count, nullptr, 0);
  if (units <= 0) {
    return Text();
  }
  Text text(static_cast<std::size_t>(units), u'\0');
  units = os::MultiByteToWideChar(os::CP_THREAD_ACP, 0, bytes, count, text.data(), units);
  text.resize(units > 0 ? static_cast<std::size_t>(units) : 0);
  return text;
}

Text GetLocale() {
  Text locale = ReadTextResource(u"LOCALE");
  return locale.empty() ? Text(u"en") : locale;
}

void LoadText(os::UINT id, Text& target) {
  // With no buffer, LoadStringW hands out the table's own read-only text.
  const char16_t* units = nullptr;
  int length = os::LoadStringW(OwnModule(), id, reinterpret_cast<os::LPWSTR>(&units), 0);
  if (length > 0 && units != nullptr) {
    target.assign(units, static_cast<std::size_t>(length));
  }
}

Text LoadText(os::UINT id) {
  Text text;
  LoadText(id, text);
  return text;
}

Text WindowTitle() {
  Text title = LoadText(ids::kTitlePrefix);
  title += ReadTextResource(u"PLATFORM");
  title += u" - ";
  title += ReadTextResource(u"LINGUA");
  title += u"   (";
  title += ReadTextResource(u"VERS");
  title += u"/";
  title += ReadTextResource(u"LOCALE");
  title += u")";
  return title;
}

}  // namespace vt
