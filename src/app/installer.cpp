#include "app/installer.h"

#include "app/texts.h"

namespace vt {

Installer::Installer(const Text& commandLine)
    : options(ReadInstallOptions(commandLine, GetLocale())),
      brandScripts(ReadTextResource(u"BRANDSCRIPTS")) {}

Installer::~Installer() = default;

}  // namespace vt
