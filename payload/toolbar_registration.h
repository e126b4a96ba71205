// What the toolbar libraries of payload/ do when the installer registers or
// unregisters them.
//
// The record is how the tests see the install sequence from the inside: at
// the moment of the registration call the library copies the setup values
// it finds into the key Registration, beside Setup, so a test can tell
// which values the installer had written by then and which it had not.
#pragma once

#include "os/types.h"

namespace payload {

// Copies each setup value as found (type and bytes; removed from the record
// when absent) and counts the call in "Registered".
void RecordSetupValues();

// Counts a call of DllUnregisterServer in "Unregistered".
void CountUnregistration();

// The COM class of the toolbar with its in-process server (this library's
// own file) and the browser's toolbar entry. False when a key or value could
// not be written.
bool RegisterToolbar();

// Removes what RegisterToolbar wrote.
void UnregisterToolbar();

}  // namespace payload
