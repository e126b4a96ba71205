// What the program requires of a companion download component. The program
// itself contains none: a build (or a test) that has one installs it here
// before the wizard starts, and without one the companion is never offered.
//
// The component runs inside the installer's process. Before the wizard's
// second page loads it sets the job's offerAvailable / offerBlocked; before
// the installer is started it sets notifyWindow (the wizard window); with
// each progress message it keeps totalBytes, receivedBytes and remainingMs
// up to date; before it posts -2 it sets installerPath and installerSha256
// (the SHA-256 of the complete file, hexadecimal). It posts
// WM_DOWNLOAD_PROGRESS to the wizard window, from any thread.
#pragma once

#include "os/types.h"

namespace vt {

class CompanionJob;

class DownloadComponent {
 public:
  virtual ~DownloadComponent() = default;
  // Called once the wizard window exists.
  virtual void Start(CompanionJob& job, os::HWND wizardWindow) = 0;
};

// The build's component, or null.
DownloadComponent* InstalledDownloadComponent();
void InstallDownloadComponent(DownloadComponent* component);

}  // namespace vt
