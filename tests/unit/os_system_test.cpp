// The clock of the seam, checked against the C runtime's own local time on
// both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "os/system.h"

namespace vt {
namespace {

// Seconds since the epoch of a local calendar time.
std::time_t Seconds(const os::SYSTEMTIME& time) {
  std::tm fields = {};
  fields.tm_year = time.wYear - 1900;
  fields.tm_mon = time.wMonth - 1;
  fields.tm_mday = time.wDay;
  fields.tm_hour = time.wHour;
  fields.tm_min = time.wMinute;
  fields.tm_sec = time.wSecond;
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

TEST(OsSystem, LocalTimeIsTheRuntimesLocalTime) {
  os::SYSTEMTIME now;
  std::memset(&now, 0x55, sizeof now);
  const std::time_t before = std::time(nullptr);
  os::GetLocalTime(&now);
  const std::time_t after = std::time(nullptr);
  EXPECT_GE(now.wMonth, 1);
  EXPECT_LE(now.wMonth, 12);
  EXPECT_LE(now.wDayOfWeek, 6);
  EXPECT_LE(now.wMilliseconds, 999);
  const std::time_t seconds = Seconds(now);
  EXPECT_GE(seconds, before - 1);
  EXPECT_LE(seconds, after + 1);
  std::tm local = {};
  const std::time_t stamp = seconds;
  local = *std::localtime(&stamp);
  EXPECT_EQ(now.wDayOfWeek, local.tm_wday);
}

}  // namespace
}  // namespace vt
