// Process start-up on Linux: hands wWinMain the command line a Windows process
// would see.
#include <string>

#include "app/entry.h"
#include "os/resources.h"
#include "os/standin/command_line.h"

int main(int argc, char** argv) {
  std::u16string line = standin::JoinCommandLine(argc - 1, argv + 1);
  constexpr int kShowDefault = 10;  // SW_SHOWDEFAULT
  return vt::wWinMain(os::GetModuleHandleW(nullptr), nullptr, line.data(), kShowDefault);
}
