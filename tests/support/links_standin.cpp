// Links on the stand-in machine: the host's own hard and symbolic links
// below drive_c/, which the stand-in shows as Windows shows its links.
#include <unistd.h>

#include "os/standin/paths.h"
#include "support/links.h"

namespace vt::test {

namespace {

std::string HostOf(const std::u16string& windowsPath) {
  standin::WindowsPath parsed;
  if (standin::ParseWindowsPath(windowsPath, &parsed) != os::ERROR_SUCCESS) {
    return std::string();
  }
  return standin::Locate(parsed).host.string();
}

}  // namespace

bool MakeHardLink(const std::u16string& link, const std::u16string& existing) {
  const std::string from = HostOf(existing), to = HostOf(link);
  return !from.empty() && !to.empty() && ::link(from.c_str(), to.c_str()) == 0;
}

bool MakeSymbolicLink(const std::u16string& link, const std::u16string& target) {
  const std::string from = HostOf(target), to = HostOf(link);
  return !from.empty() && !to.empty() && ::symlink(from.c_str(), to.c_str()) == 0;
}

}  // namespace vt::test
