#include "companion/download_component.h"

namespace vt {

namespace {
DownloadComponent* installed = nullptr;
}

DownloadComponent* InstalledDownloadComponent() { return installed; }

void InstallDownloadComponent(DownloadComponent* component) { installed = component; }

}  // namespace vt
