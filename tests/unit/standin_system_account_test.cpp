// The system's own account on the stand-in: machine.ini's user "SYSTEM" has
// SYSTEM's token, any other user a local account's.
#include "base/system_account.h"

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace vt {
namespace {

TEST(StandinSystemAccount, OnlyTheUserNamedSystemRunsAsSystem) {
  struct Case {
    const char* machineIni;
    bool system;
  };
  const Case cases[] = {
      {"", false},
      {"[user]\nname = SYSTEM\n", true},
      {"[user]\nname = system-admin\nadministrator = true\n", false},
      {"[windows]\nversion = 5.0\nservice_pack = 3\n[user]\nname = SYSTEM\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machineIni);
    test::Scratch scratch{c.machineIni};
    EXPECT_EQ(RunsAsSystem(), c.system);
  }
}

}  // namespace
}  // namespace vt
