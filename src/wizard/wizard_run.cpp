#include "wizard/wizard_run.h"

#include "app/run.h"

namespace vt {

// Not built yet: the wizard window and its pages. A wizard run ends at once.
int RunWizard(Installer&, int) { return kExitWizardClosed; }

}  // namespace vt
