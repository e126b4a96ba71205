#include "wizard/progress_text.h"

#include <array>
#include <cstdio>

#include "base/string_ids.h"
#include "base/texts.h"

namespace vt {

namespace {

Text FromAscii(const char* text) {
  Text out;
  for (; *text != 0; ++text) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
  }
  return out;
}

Text TwoDecimals(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%01.2f", value);
  return FromAscii(buffer);
}

// The unit names, loaded on first use and kept for the rest of the process.
const std::array<Text, 4>& UnitNames() {
  static const std::array<Text, 4> names = {
      LoadText(ids::kUnitBytes), LoadText(ids::kUnitKilobytes), LoadText(ids::kUnitMegabytes),
      LoadText(ids::kUnitGigabytes)};
  return names;
}

}  // namespace

Text ReplaceAll(const Text& text, const Text& placeholder, const Text& value) {
  if (placeholder.empty()) {
    return text;
  }
  Text out;
  std::size_t from = 0;
  for (std::size_t at = text.find(placeholder); at != Text::npos;
       at = text.find(placeholder, from)) {
    out.append(text, from, at - from);
    out += value;
    from = at + placeholder.size();
  }
  out.append(text, from, Text::npos);
  return out;
}

Text FormatDownloadDetail(os::LONG percent, os::LONG totalBytes, os::LONG receivedBytes) {
  if (totalBytes == 0) {
    return Text();
  }
  double total = totalBytes;
  double received = receivedBytes;
  std::size_t unit = 0;
  // Both figures scale together, so they share the unit the total needs; a
  // 32-bit count never goes past gigabytes.
  while (total * 0.0009765625 > 1.0 && unit + 1 < UnitNames().size()) {
    total *= 0.0009765625;
    received *= 0.0009765625;
    ++unit;
  }
  Text text = LoadText(ids::kDownloadDetail);
  text = ReplaceAll(text, u"{percent}", DecimalText(percent));
  text = ReplaceAll(text, u"{downloaded}", TwoDecimals(received));
  text = ReplaceAll(text, u"{total}", TwoDecimals(total));
  return ReplaceAll(text, u"{units}", UnitNames()[unit]);
}

Text FormatTimeDetail(os::LONG remainingMs) {
  if (remainingMs == 0) {
    return Text();
  }
  // Rounded to whole seconds, truncating toward zero like the integer
  // division it mirrors; computed wide so that no 32-bit value overflows.
  long long seconds = (static_cast<long long>(remainingMs) + 500) / 1000;
  if (seconds < 5) {
    return LoadText(ids::kUnderFiveSeconds);
  }
  if (seconds < 60) {
    return ReplaceAll(LoadText(ids::kSecondsRemaining), u"{seconds}", DecimalText(seconds));
  }
  // The seconds in two digits, as on a clock.
  const long long secondsOfMinute = seconds % 60;
  Text text = ReplaceAll(LoadText(ids::kMinutesRemaining), u"{minutes}", DecimalText(seconds / 60));
  return ReplaceAll(text, u"{seconds}",
                    (secondsOfMinute < 10 ? u"0" : u"") + DecimalText(secondsOfMinute));
}

}  // namespace vt
