// Ids of the string table's texts (resources/strings.rc).
#pragma once

#include "os/types.h"

namespace vt::ids {

inline constexpr os::UINT kInstallerName = 240;
inline constexpr os::UINT kExtensionsCaption = 7599;
inline constexpr os::UINT kExtensionsQuestion = 7600;
inline constexpr os::UINT kNoAccessCaption = 7601;
inline constexpr os::UINT kNoAccessText = 7602;
inline constexpr os::UINT kHelpText = 7603;
inline constexpr os::UINT kTitlePrefix = 7604;
inline constexpr os::UINT kCannotExtract = 7606;
inline constexpr os::UINT kCannotCopy = 7607;
inline constexpr os::UINT kInvalidFile = 7608;
inline constexpr os::UINT kCannotLoad = 7609;
inline constexpr os::UINT kCannotRegister = 7610;
inline constexpr os::UINT kScriptErrorsQuestion = 7612;
inline constexpr os::UINT kScriptErrorsCaption = 7613;
inline constexpr os::UINT kOldBrowserText = 7614;
inline constexpr os::UINT kOldBrowserCaption = 7615;
inline constexpr os::UINT kOldWindowsText = 7616;
inline constexpr os::UINT kOldWindowsCaption = 7617;
inline constexpr os::UINT kFinishButton = 7618;
inline constexpr os::UINT kCancelCompanionCaption = 7619;
inline constexpr os::UINT kCancelCompanionQuestion = 7620;
inline constexpr os::UINT kDownloadDetail = 7621;
inline constexpr os::UINT kUnderFiveSeconds = 7622;
inline constexpr os::UINT kSecondsRemaining = 7623;
inline constexpr os::UINT kMinutesRemaining = 7624;
inline constexpr os::UINT kUnitBytes = 7625;
inline constexpr os::UINT kUnitKilobytes = 7626;
inline constexpr os::UINT kUnitMegabytes = 7627;
inline constexpr os::UINT kUnitGigabytes = 7628;
inline constexpr os::UINT kButtonsFailedText = 7629;
inline constexpr os::UINT kButtonsFailedCaption = 7630;
inline constexpr os::UINT kWindowFailedText = 7640;
inline constexpr os::UINT kWindowFailedCaption = 7641;
inline constexpr os::UINT kAlreadyRunningText = 7642;
inline constexpr os::UINT kAlreadyRunningCaption = 7643;

}  // namespace vt::ids
