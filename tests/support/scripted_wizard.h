// A wizard whose install gives a chosen outcome and counts its calls, for
// the tests that drive the page commands.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/options.h"
#include "base/texts.h"
#include "companion/companion_job.h"
#include "install/install_sequence.h"
#include "wizard/wizard.h"

namespace vt::test {

struct InstallScript {
  InstallOutcome outcome = InstallOutcome::Success();
  int installs = 0;
  // What the last install was asked to do.
  InstallRequest request;
  // Runs inside each install, as a message handled in one of its boxes.
  std::function<void()> during;
  // The addresses handed to the user's browser, in order; none is opened.
  std::vector<Text> opened;
};

// A wizard run's request as start-up builds it from a command line.
inline InstallRequest RequestFor(const Text& commandLine) {
  return InstallRequest{ReadInstallOptions(commandLine, GetLocale()),
                        ReadTextResource(u"BRANDSCRIPTS"),
                        GetLocale(),
                        nullptr,
                        {},
                        Text()};
}

class ScriptedWizard : public Wizard {
 public:
  explicit ScriptedWizard(InstallOutcome outcome = InstallOutcome::Success(),
                          std::shared_ptr<CompanionJob> job = CompanionJob::Create(),
                          const Text& commandLine = u"")
      : Wizard(RequestFor(commandLine), std::move(job), [this](const InstallRequest& request) {
          ++script.installs;
          script.request = request;
          if (script.during) {
            script.during();
          }
          return script.outcome;
        }) {
    script.outcome = outcome;
    OpenPagesWith([this](const Text& url) {
      script.opened.push_back(url);
      return true;
    });
  }

  InstallScript script;
};

}  // namespace vt::test
