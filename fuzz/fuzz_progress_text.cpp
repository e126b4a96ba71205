// The progress page's two detail lines over any 32-bit figures. The input is
// read as four little-endian 32-bit values: the percentage, the total, the
// count received and the time remaining (missing bytes are zero).
//
// Beyond the absence of undefined behaviour, each text must have its one
// form: "P% downloaded ( R U of T U )" with both figures in the unit the
// total needs, and for the time "less than 5 seconds remaining",
// "S seconds remaining" (5 to 59) or "M:SS remaining", which add up to the
// rounded seconds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "wizard/progress_text.h"

namespace {

using vt::Text;

std::string Narrow(const Text& text) {
  std::string out;
  for (char16_t unit : text) {
    FUZZ_CHECK(unit < 0x80);
    out.push_back(static_cast<char>(unit));
  }
  return out;
}

// Reads what must stand at *at and moves past it.
bool Take(const std::string& text, std::size_t* at, const std::string& expected) {
  if (text.compare(*at, expected.size(), expected) != 0) {
    return false;
  }
  *at += expected.size();
  return true;
}

// An optionally negative decimal number without leading zeros.
bool TakeInteger(const std::string& text, std::size_t* at, long long* value) {
  std::size_t i = *at;
  const bool negative = i < text.size() && text[i] == '-';
  i += negative ? 1 : 0;
  const std::size_t digits = i;
  long long magnitude = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digits < 12) {
    magnitude = magnitude * 10 + (text[i] - '0');
    ++i;
  }
  if (i == digits || (text[digits] == '0' && i - digits > 1)) {
    return false;
  }
  *value = negative ? -magnitude : magnitude;
  *at = i;
  return true;
}

// A figure with exactly two decimals, as "%01.2f" writes it.
bool TakeFigure(const std::string& text, std::size_t* at, double* value) {
  const std::size_t start = *at;
  long long whole = 0;
  if (!TakeInteger(text, at, &whole) || !Take(text, at, ".") || *at + 2 > text.size() ||
      text[*at] < '0' || text[*at] > '9' || text[*at + 1] < '0' || text[*at + 1] > '9') {
    return false;
  }
  *at += 2;
  *value = std::stod(text.substr(start, *at - start));
  return true;
}

void CheckDownload(std::int32_t percent, std::int32_t total, std::int32_t received) {
  const std::string text = Narrow(vt::FormatDownloadDetail(percent, total, received));
  if (total == 0) {
    FUZZ_CHECK(text.empty());
    return;
  }
  // The unit the total needs: divided by 1024 while that leaves more than 1.
  const char* const units[] = {"bytes", "kB", "MB", "GB"};
  double scale = 1.0;
  int unit = 0;
  while (unit < 3 && total / (scale * 1024.0) > 1.0) {
    scale *= 1024.0;
    ++unit;
  }
  std::size_t at = 0;
  long long shownPercent = 0;
  double shownReceived = 0;
  double shownTotal = 0;
  FUZZ_CHECK(TakeInteger(text, &at, &shownPercent) && shownPercent == percent);
  FUZZ_CHECK(Take(text, &at, "% downloaded ( "));
  FUZZ_CHECK(TakeFigure(text, &at, &shownReceived));
  FUZZ_CHECK(Take(text, &at, std::string(" ") + units[unit] + " of "));
  FUZZ_CHECK(TakeFigure(text, &at, &shownTotal));
  FUZZ_CHECK(Take(text, &at, std::string(" ") + units[unit] + " )"));
  FUZZ_CHECK(at == text.size());
  // Rounded to two decimals, so within half a hundredth of the true figures.
  FUZZ_CHECK(std::fabs(shownTotal - total / scale) <= 0.0051);
  FUZZ_CHECK(std::fabs(shownReceived - received / scale) <= 0.0051);
}

void CheckTime(std::int32_t remainingMs) {
  const std::string text = Narrow(vt::FormatTimeDetail(remainingMs));
  if (remainingMs == 0) {
    FUZZ_CHECK(text.empty());
    return;
  }
  const long long seconds = (static_cast<long long>(remainingMs) + 500) / 1000;
  if (seconds < 5) {
    FUZZ_CHECK(text == "less than 5 seconds remaining");
    return;
  }
  std::size_t at = 0;
  long long first = 0;
  FUZZ_CHECK(TakeInteger(text, &at, &first));
  if (seconds < 60) {
    FUZZ_CHECK(first == seconds);
    FUZZ_CHECK(Take(text, &at, " seconds remaining") && at == text.size());
    return;
  }
  FUZZ_CHECK(Take(text, &at, ":"));
  FUZZ_CHECK(at + 2 <= text.size());
  const std::string twoDigits = text.substr(at, 2);
  FUZZ_CHECK(twoDigits[0] >= '0' && twoDigits[0] <= '5' && twoDigits[1] >= '0' &&
             twoDigits[1] <= '9');
  at += 2;
  FUZZ_CHECK(Take(text, &at, " remaining") && at == text.size());
  FUZZ_CHECK(first * 60 + std::stoll(twoDigits) == seconds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int32_t figures[4] = {};
  if (size > 0) {
    std::memcpy(figures, data, size < sizeof figures ? size : sizeof figures);
  }
  CheckDownload(figures[0], figures[1], figures[2]);
  CheckTime(figures[3]);
  return 0;
}
