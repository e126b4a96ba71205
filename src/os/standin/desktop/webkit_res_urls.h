// Addresses of the module's resources ("res://" + module path + "/" + name),
// as the program writes them and as the browser engine can take them.
//
// The program's form carries a Windows path in the authority part
// ("res://c:\temp\setup.exe/page.htm"), which a standard URL parser refuses:
// the drive colon would start a port and backslashes are not allowed in a
// host. The engine's form moves everything after "res://" into the path,
// percent-encoding every byte but letters, digits, "-._~" and "/":
// "res:///c%3A%5Ctemp%5Csetup.exe/page.htm". The engine keeps that form as
// it is, relative names inside a page resolve next to the page
// ("res:///c%3A%5Ctemp%5Csetup.exe/title.gif"), and decoding gives back the
// program's form exactly.
#pragma once

#include <string>
#include <string_view>

namespace standin {

// The engine's form of a program's URL. A query or fragment is kept as it
// is; URLs of other schemes are only converted to UTF-8.
std::string EngineUrlOf(const std::u16string& programUrl);
// The program's form of a URL the engine reports.
std::u16string ProgramUrlOf(std::string_view engineUrl);

// Splits the path of an engine-form res URL ("/c%3A%5Ctemp%5Csetup.exe/
// page.htm") into the module ("c:\temp\setup.exe") and the resource name
// ("page.htm"); false when it names no resource. The module path comes with
// the escapes of the program's form undone ("c%23d" is "c#d").
bool SplitResourcePath(std::string_view enginePath, std::u16string* module, std::u16string* name);

}  // namespace standin
