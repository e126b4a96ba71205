#include "base/system_account.h"

#include <cstring>

#include "os/files.h"
#include "os/process.h"
#include "os/security.h"

namespace vt {

bool RunsAsSystem() {
  // advapi32 is found at run time, as the elevation's calls are, and the
  // SID compared as the bytes Windows keeps: no SID calls needed.
  os::HMODULE advapi = os::LoadLibraryW(u"advapi32.dll");
  if (advapi == nullptr) {
    return false;
  }
  auto openToken =
      reinterpret_cast<os::OpenProcessTokenProc>(os::GetProcAddress(advapi, "OpenProcessToken"));
  auto information = reinterpret_cast<os::GetTokenInformationProc>(
      os::GetProcAddress(advapi, "GetTokenInformation"));
  os::HANDLE token = nullptr;
  if (openToken == nullptr || information == nullptr ||
      !openToken(os::CurrentProcessHandle(), os::TOKEN_QUERY, &token)) {
    return false;
  }
  // A TOKEN_USER record: the SID's address, its attributes, then the SID.
  alignas(void*) os::BYTE buffer[128] = {};
  os::DWORD length = 0;
  const bool read = information(token, os::TokenUser, buffer, sizeof buffer, &length) != 0;
  os::CloseHandle(token);
  if (!read) {
    return false;
  }
  const os::BYTE* sid = nullptr;
  std::memcpy(&sid, buffer, sizeof sid);
  // S-1-5-18: revision 1, one sub-authority, NT authority 5, 18.
  static constexpr os::BYTE kLocalSystem[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  return sid != nullptr && sid >= buffer && sid + sizeof kLocalSystem <= buffer + sizeof buffer &&
         std::memcmp(sid, kLocalSystem, sizeof kLocalSystem) == 0;
}

}  // namespace vt
