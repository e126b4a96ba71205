// The browser and machine settings the toolbar depends on: script errors off,
// browser extensions on, and a machine-wide registry the install can write.
#pragma once

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// True when the script-error dialog or the script debugger is on. Missing
// values count as off; the texts are compared without regard to case.
bool ScriptErrorSettingsNeedChange();
// Turns both off, whatever they were.
void DisableScriptErrors();
// Whether an install should turn script errors off: for browsers from 5.0005
// on, when they are on, in a wizard run only after the user agreed in a box
// owned by owner. Asked before the install takes its lock.
bool ScriptErrorsToTurnOff(bool quiet, os::HWND owner);
// ScriptErrorsToTurnOff, then DisableScriptErrors when it says so.
void ApplyScriptErrorSettings(bool quiet, os::HWND owner);

// Writes a random number to the machine-wide registry and reads it back;
// false, after telling the user in a box owned by owner, when that does not
// work.
bool CheckMachineWriteAccess(os::HWND owner);
// False when browser extensions are off and the user declines to turn them on
// (the wizard then closes). Quiet runs never ask.
bool CheckBrowserExtensions(bool quiet, os::HWND owner);
// Turns browser extensions on; called once the toolbar has registered.
void EnableBrowserExtensions();

}  // namespace vt
