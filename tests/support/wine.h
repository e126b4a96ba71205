// Where the Windows build of the tests runs.
#pragma once

namespace vt::test {

// True under Wine (its ntdll exports wine_get_version). Only for marking a
// behaviour that Wine itself gets wrong; always false on the stand-in.
bool RunningOnWine();

}  // namespace vt::test
