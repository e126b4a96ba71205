// The screen's device context through the seam, on both backends: what a
// fresh machine (a fresh Wine prefix) tells of its dots per inch.
#include <gtest/gtest.h>

#include "os/windowing.h"

namespace vt {
namespace {

TEST(OsDisplay, TheScreenTellsItsDotsPerInch) {
  os::HDC screen = os::GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  // 100 %, the scale of a machine nobody has changed.
  EXPECT_EQ(os::GetDeviceCaps(screen, os::LOGPIXELSY), 96);
  EXPECT_EQ(os::GetDeviceCaps(screen, os::LOGPIXELSX), 96);
  EXPECT_EQ(os::ReleaseDC(nullptr, screen), 1);
}

}  // namespace
}  // namespace vt
