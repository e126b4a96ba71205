// The companion progress page, driven by the two private messages.
#include "wizard/wizard.h"

#include "base/string_ids.h"
#include "base/texts.h"
#include "companion/companion_messages.h"
#include "wizard/browser_primitives.h"
#include "wizard/page_script.h"
#include "wizard/progress_text.h"

namespace vt {

void Wizard::OnDownloadProgress(os::LONG progress) {
  pages.downloadProgress = progress;
  // A value that comes before the page has loaded is shown by its set-up.
  if (SearchablePart(CurrentLocation()).find(u"vtinstall4.htm") != Text::npos) {
    UpdateProgressPage();
  }
}

void Wizard::OnCompanionDone(bool success) {
  pages.companionDone = true;
  pages.companionSucceeded = success;
  if (success) {
    RunScript(u"set_active_step(4)");
  } else {
    Navigate(ResourceUrl(u"/kwxinstall_err.htm"));
  }
}

void Wizard::UpdateProgressPage() {
  // A "download complete" repeated after the installer's end would set the
  // installing step again, with Cancel disabled and no way off the page;
  // the job starts no second installer.
  if (pages.questionShowing || pages.companionDone) {
    return;
  }
  if (pages.downloadProgress == kDownloadComplete) {
    RunScript(u"set_active_step(3)");
    Navigate(ResourceUrl(u"__offer_install"));
  } else if (pages.downloadProgress == kDownloadFailed) {
    Navigate(ResourceUrl(u"/kwxinstall_err.htm"));
  } else if (pages.downloadProgress >= 1) {
    RunScript(ProgressScript(pages.downloadProgress, DownloadDetail(), TimeDetail()));
  }
}

Text Wizard::DownloadDetail() {
  const DownloadFigures figures = companion_->Figures();
  return FormatDownloadDetail(pages.downloadProgress, figures.totalBytes, figures.receivedBytes);
}

Text Wizard::TimeDetail() { return FormatTimeDetail(companion_->Figures().remainingMs); }

}  // namespace vt
