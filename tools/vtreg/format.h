// How reg.exe writes values (query lines, .reg file lines) and reads the
// data given on its command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "os/types.h"

namespace vtreg {

using Bytes = std::vector<os::BYTE>;

// "REG_SZ", "REG_DWORD", ... ("REG_UNKNOWN(0x1234)" for a type of its own).
std::string TypeName(os::DWORD type);
// The type a /t name means (any case), for the types add can write.
std::optional<os::DWORD> TypeFromName(const std::string& name);

// The data part of a query line: text for strings ("\0" between the parts
// of a multi-string), 0x... for numbers, upper-case hex for the rest.
std::u16string QueryData(os::DWORD type, const Bytes& data);

// One value as a .reg file line ("name"=... or @=...), long hex data
// wrapped as reg.exe wraps it, lines ended with CR LF.
std::u16string ExportLine(const std::u16string& name, os::DWORD type, const Bytes& data);

// The bytes /d data stands for with type; nothing when the text does not
// fit the type (*error then says what reg.exe complains about).
enum class DataError { kNone, kNumeric, kHexadecimal, kString };
std::optional<Bytes> ParseData(os::DWORD type, const std::u16string& text, char16_t separator,
                               DataError* error);

}  // namespace vtreg
