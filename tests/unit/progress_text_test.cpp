// The detail lines of the companion progress page.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "support/text.h"
#include "wizard/progress_text.h"

namespace vt {
namespace {

using vt::test::Narrow;

TEST(ProgressText, MatchesTheWorkedExamples) {
  struct Case {
    os::LONG percent, total, received, remainingMs;
    const char16_t* download;
    const char16_t* time;
  };
  const Case cases[] = {
      {50, 1500000, 750000, 4499, u"50% downloaded ( 0.72 MB of 1.43 MB )",
       u"less than 5 seconds remaining"},
      {1, 500, 0, 4500, u"1% downloaded ( 0.00 bytes of 500.00 bytes )", u"5 seconds remaining"},
      {100, 1025, 1025, 59500, u"100% downloaded ( 1.00 kB of 1.00 kB )", u"1:00 remaining"},
      {20, 5242880, 1048576, 3725000, u"20% downloaded ( 1.00 MB of 5.00 MB )", u"62:05 remaining"},
      {7, 0, 0, 0, u"", u""},
      // The unit test is strict: 1024 stays in bytes.
      {3, 1024, 512, 59499, u"3% downloaded ( 512.00 bytes of 1024.00 bytes )",
       u"59 seconds remaining"},
      // Negative times and the extremes of 32 bits neither crash nor wrap.
      {1, INT_MAX, INT_MAX, -5000, u"1% downloaded ( 2.00 GB of 2.00 GB )",
       u"less than 5 seconds remaining"},
      {1, 1, 0, INT_MAX, u"1% downloaded ( 0.00 bytes of 1.00 bytes )", u"35791:24 remaining"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Narrow(FormatDownloadDetail(c.percent, c.total, c.received)), Narrow(c.download));
    EXPECT_EQ(Narrow(FormatTimeDetail(c.remainingMs)), Narrow(c.time));
  }
}

// The figures are rounded as the C runtime's "%.2f" rounds the exact value:
// ties (1.125, 0.005 of a unit) go to the even digit, negative counts keep
// their sign. The runtime itself is the oracle.
TEST(ProgressText, FiguresRoundAsTheRuntimeDoes) {
  const os::LONG totals[] = {1000, 2000000, 2000000000};  // bytes, MB, GB
  const os::LONG received[] = {0,       1,        5,         128,     640,     1152,
                               5243,    1048576,  1179648,   1153434, -1,      -1048576,
                               5120000, 73400320, 536870912, INT_MAX, INT_MIN, 1610612736};
  for (os::LONG total : totals) {
    const double unit = total == 1000 ? 1.0 : total == 2000000 ? 1048576.0 : 1073741824.0;
    for (os::LONG count : received) {
      char expected[96];
      std::snprintf(expected, sizeof expected, "1%% downloaded ( %01.2f %s of %01.2f %s )",
                    count / unit,
                    total == 1000      ? "bytes"
                    : total == 2000000 ? "MB"
                                       : "GB",
                    total / unit,
                    total == 1000      ? "bytes"
                    : total == 2000000 ? "MB"
                                       : "GB");
      EXPECT_EQ(Narrow(FormatDownloadDetail(1, total, count)), expected)
          << count << " of " << total;
    }
  }
}

TEST(ProgressText, ReplacesEveryPlaceholderWithoutRescanning) {
  EXPECT_TRUE(ReplaceAll(u"{a}-{a}", u"{a}", u"{a}{a}") == u"{a}{a}-{a}{a}");
  EXPECT_TRUE(ReplaceAll(u"none", u"{a}", u"x") == u"none");
}

}  // namespace
}  // namespace vt
