#include "wizard/progress_text.h"

#include <array>

#include "base/string_ids.h"
#include "base/texts.h"

namespace vt {

namespace {

// count / 2^shift in decimal with two places, rounded as the C runtime's
// "%.2f" rounds the exact value: to the nearest, ties to the even one. The
// quotient is exact in binary, so integers give the same digits as the
// runtime without bringing its formatting code into the program.
Text TwoDecimals(long long count, unsigned shift) {
  const bool negative = count < 0;
  const unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(count)
                                                : static_cast<unsigned long long>(count);
  const unsigned long long scaled = magnitude * 100;
  const unsigned long long half = shift == 0 ? 0 : 1ull << (shift - 1);
  unsigned long long hundredths = scaled >> shift;
  const unsigned long long remainder = scaled - (hundredths << shift);
  if (remainder > half || (shift != 0 && remainder == half && hundredths % 2 == 1)) {
    ++hundredths;
  }
  const unsigned long long cents = hundredths % 100;
  Text text = negative ? u"-" : u"";
  text += DecimalText(static_cast<long long>(hundredths / 100));
  text += u'.';
  text += static_cast<char16_t>(u'0' + cents / 10);
  text += static_cast<char16_t>(u'0' + cents % 10);
  return text;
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
  std::size_t unit = 0;
  // Both figures scale together, so they share the unit the total needs; a
  // 32-bit count never goes past gigabytes.
  while (total * 0.0009765625 > 1.0 && unit + 1 < UnitNames().size()) {
    total *= 0.0009765625;
    ++unit;
  }
  const unsigned shift = static_cast<unsigned>(10 * unit);
  Text text = LoadText(ids::kDownloadDetail);
  text = ReplaceAll(text, u"{percent}", DecimalText(percent));
  text = ReplaceAll(text, u"{downloaded}", TwoDecimals(receivedBytes, shift));
  text = ReplaceAll(text, u"{total}", TwoDecimals(totalBytes, shift));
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
  Text twoDigits = secondsOfMinute < 10 ? u"0" : u"";
  twoDigits += DecimalText(secondsOfMinute);
  return ReplaceAll(text, u"{seconds}", twoDigits);
}

}  // namespace vt
