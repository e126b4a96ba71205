#include "base/options.h"

namespace vt {

bool HasSwitch(const Text& commandLine, const Text& option) {
  return commandLine.find(option) != Text::npos;
}

Text TargetHomeSwitch(const Text& commandLine) {
  std::size_t at = commandLine.find(u"/s:");
  if (at == Text::npos) {
    return Text();
  }
  std::size_t start = at + 3;
  std::size_t end = commandLine.find(u' ', start);
  Text value = commandLine.substr(start, end == Text::npos ? Text::npos : end - start);
  return value.size() == 2 || value.size() == 3 ? value : Text();
}

InstallOptions ReadInstallOptions(const Text& commandLine, const Text& locale) {
  InstallOptions options;
  options.needsDictionary = locale != u"en" && locale != u"nl";
  options.oem = HasSwitch(commandLine, u"/o");
  options.quiet = HasSwitch(commandLine, u"/q");
  options.machineInstall = HasSwitch(commandLine, u"/m");
  options.targetHome = TargetHomeSwitch(commandLine);
  if (options.quiet) {
    options.enableSitegrade = HasSwitch(commandLine, u"/a");
    options.systemSearch = !HasSwitch(commandLine, u"/-b");
    options.searchDefaultsOnly = HasSwitch(commandLine, u"/d");
    options.usageStats = HasSwitch(commandLine, u"/u");
    options.closeBrowserWindows = HasSwitch(commandLine, u"/c");
  } else {
    options.enableSitegrade = true;
    options.closeBrowserWindows = true;
    options.systemSearch = true;
    options.usageStats = false;
  }
  return options;
}

}  // namespace vt
