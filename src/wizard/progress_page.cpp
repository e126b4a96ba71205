// The companion progress page, driven by the two private messages.
#include <cstdio>
#include <string>

#include "app/installer.h"
#include "app/string_ids.h"
#include "app/texts.h"
#include "wizard/browser_primitives.h"
#include "wizard/messages.h"
#include "wizard/progress_text.h"

namespace vt {

void Installer::OnDownloadProgress(os::LONG progress) {
  downloadProgress = progress;
  // A value that comes before the page has loaded is shown by its set-up.
  if (SearchablePart(CurrentLocation()).find(u"vtinstall4.htm") != Text::npos) {
    UpdateProgressPage();
  }
}

void Installer::OnCompanionDone(bool success) {
  companionSucceeded = success;
  if (success) {
    RunScript(u"set_active_step(4)");
  } else {
    Navigate(ResourceUrl(u"/kwxinstall_err.htm"));
  }
}

void Installer::UpdateProgressPage() {
  if (questionShowing) {
    return;
  }
  if (downloadProgress == kDownloadComplete) {
    RunScript(u"set_active_step(3)");
    Navigate(ResourceUrl(u"__offer_install"));
  } else if (downloadProgress == kDownloadFailed) {
    Navigate(ResourceUrl(u"/kwxinstall_err.htm"));
  } else if (downloadProgress >= 1) {
    RunScript(u"set_progress(" + DecimalText(downloadProgress) + u",'" + DownloadDetail() + u"','" +
              TimeDetail() + u"')");
  }
}

Text Installer::DownloadDetail() {
  return FormatDownloadDetail(downloadProgress, companion.totalBytes, companion.receivedBytes);
}

Text Installer::TimeDetail() { return FormatTimeDetail(companion.remainingMs); }

}  // namespace vt
