// What the program requires of a companion download component. The program
// itself contains none: a build (or a test) that has one installs it here
// before the wizard starts, and without one the companion is never offered.
//
// The component runs inside the installer's process and reports only through
// the job it is given (companion_job.h): the offer before the wizard's second
// page loads, the download's progress, and the finished installer's path and
// digest. It may keep the job and report from any thread for as long as it
// likes; the job stays alive while the component holds it.
#pragma once

#include <memory>

namespace vt {

class CompanionJob;

class DownloadComponent {
 public:
  virtual ~DownloadComponent() = default;
  // Called once the wizard window exists.
  virtual void Start(std::shared_ptr<CompanionJob> job) = 0;
};

// The build's component, or null.
DownloadComponent* InstalledDownloadComponent();
void InstallDownloadComponent(DownloadComponent* component);

}  // namespace vt
