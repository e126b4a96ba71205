// The registry calls' rules for the caller's buffers: what a value write
// stores of the bytes it is given, and what a read puts into a buffer of a
// given size, as Windows does.
#pragma once

#include "os/standin/registry_session.h"
#include "os/standin/registry_store.h"
#include "os/types.h"

namespace standin {

// RegSetValueExW's rules on the handle's key: the rights, and a string
// whose size leaves out its terminating null stored with it when the unit
// right behind the data is one, as Windows reads it from the caller.
os::LSTATUS SetValue(Session& session, const Target& target, os::LPCWSTR name, os::DWORD type,
                     const os::BYTE* data, os::DWORD size);

// RegQueryValueExW's rules: with no buffer only the size (zero when the
// value is missing); a buffer too small gets nothing and the size needed.
// A string that does not end in a null gets one behind its data when the
// buffer has room for it, as NT does (the reported size stays the stored
// one).
os::LSTATUS QueryValue(Session& session, const Target& target, os::LPCWSTR name, os::DWORD* type,
                       os::BYTE* data, os::DWORD* size);

// RegEnumValueW's rules for one value: type and size are reported even when
// name or data do not fit; the name is written only when it fits with its
// null, the data only when it fits as well.
os::LSTATUS CopyEnumeratedValue(const RegistryValue& value, os::LPWSTR valueName,
                                os::DWORD* valueNameChars, os::DWORD* type, os::BYTE* data,
                                os::DWORD* size);

}  // namespace standin
