// The program's named constants need no start-up code: code that runs at
// start-up in another file (this file's own constants, built before main)
// sees them whole, whatever order the toolchain runs the initialisers in.
#include <gtest/gtest.h>

#include "base/host_browser.h"
#include "base/registry_paths.h"
#include "os/types.h"
#include "platform/text.h"
#include "support/text.h"

namespace vt {
namespace {

// Built at start-up from the headers' constants.
const Text kBuiltAtStartUp = kOptionsKey + Text(u"Probe");
const Text kBrowserMainAtStartUp = kBrowserMainKey;
const os::HKEY kUserAtStartUp = os::HKEY_CURRENT_USER;
const os::HANDLE kInvalidAtStartUp = os::INVALID_HANDLE_VALUE;

// Joined as the program is compiled.
static_assert(kToolbarVersionKey.size() == 35);
static_assert(kSetupKey.c_str()[kSetupKey.size() - 1] == u'\\');
static_assert((kBrowserKey + u"\\Main").size() == kBrowserMainKey.size());

TEST(TextConstant, StartUpCodeSeesTheConstantsWhole) {
  EXPECT_EQ(test::Narrow(kBuiltAtStartUp), "Software\\Vantor\\Vantor Toolbar\\4.0\\Options\\Probe");
  EXPECT_EQ(test::Narrow(kBrowserMainAtStartUp), "Software\\Microsoft\\Internet Explorer\\Main");
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(kUserAtStartUp),
            static_cast<std::intptr_t>(static_cast<std::int32_t>(0x80000001u)));
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(kInvalidAtStartUp), -1);
}

TEST(TextConstant, JoinsWithTextOnEitherSide) {
  const Text middle = u"x";
  EXPECT_EQ(test::Narrow(kBrandingKey + middle), "Software\\Vantor\\Vantor Toolbar\\Branding\\x");
  EXPECT_EQ(test::Narrow(middle + kToolbarFileBase), "xVantorToolbar");
  const Text whole = kBarClientOptionsKey;
  EXPECT_EQ(test::Narrow(whole), "Software\\Vantor\\BarClient\\1.1\\Options\\");
}

}  // namespace
}  // namespace vt
