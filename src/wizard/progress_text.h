// The two detail lines of the companion progress page.
#pragma once

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// "50% downloaded ( 0.72 MB of 1.43 MB )": both figures in the unit the total
// needs; empty when the total is 0.
Text FormatDownloadDetail(os::LONG percent, os::LONG totalBytes, os::LONG receivedBytes);
// "less than 5 seconds remaining", "12 seconds remaining", "1:05 remaining";
// empty when nothing is left to tell.
Text FormatTimeDetail(os::LONG remainingMs);
// Replaces every placeholder, left to right, without rescanning what was put in.
Text ReplaceAll(const Text& text, const Text& placeholder, const Text& value);

}  // namespace vt
