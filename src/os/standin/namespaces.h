// Private namespaces of the stand-in (kernel32's, from Vista on), and the
// names objects are known by.
#pragma once

#include <string>

#include "os/process.h"
#include "os/types.h"

namespace standin {

// The record file's name for the object `name`, with `suffix`: "Global\x",
// "Local\x" and names without a backslash as they are; "alias\x", where the
// process has a private namespace of that alias open, within that
// namespace. False with ERROR_PATH_NOT_FOUND for any other "prefix\": on
// Windows no such folder of names exists.
bool ObjectFileNameOf(const std::u16string& name, const char* suffix, std::string* file);

// kernel32's private-namespace calls, for the stand-in's system module; null
// on a machine older than Windows 6.0, whose kernel32 has no such exports.
os::FARPROC NamespaceProc(const char* name);

}  // namespace standin
