#include "os/standin/shell_execute.h"

#include <cstdio>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/process.h"
#include "os/standin/machine.h"
#include "os/standin/text_encoding.h"

extern char** environ;

namespace standin {

namespace {

constexpr os::DWORD kCreateUnicodeEnvironment = 0x400;
// What ShellExecuteExW leaves in hInstApp on success: any value above 32.
constexpr std::uintptr_t kStarted = 42;

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

// This process's environment with the elevated token's variable, as the
// block CreateProcessW takes: each entry and the block end with a null.
std::u16string ElevatedEnvironment() {
  const std::string name = std::string(kTokenVariable) + "=";
  std::u16string block;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::string(*entry).rfind(name, 0) != 0) {
      block += Utf8ToUtf16(*entry);
      block += u'\0';
    }
  }
  block += Utf8ToUtf16(name + kElevatedToken);
  block += u'\0';
  block += u'\0';
  return block;
}

// The prompt the system shows before an elevated start, and the user's
// answer. False when the start may not go on.
bool Consent(const MachineConfig& config, const std::u16string& program) {
  const std::string name = Utf16ToUtf8(program);
  if (config.windowsMajor < 6) {
    std::fprintf(stderr, "Run As: \"%s\" as another user: no other account, cancelled\n",
                 name.c_str());
    return false;
  }
  if (!UacFilters(config) || ProcessIsElevated()) {
    return true;
  }
  if (!config.administrator) {
    std::fprintf(stderr,
                 "User Account Control: \"%s\" asks for an administrator's password: cancelled\n",
                 name.c_str());
    return false;
  }
  std::fprintf(stderr, "User Account Control: allow \"%s\" to make changes to this device? %s\n",
               name.c_str(), config.consentGiven ? "yes" : "no");
  return config.consentGiven;
}

}  // namespace

os::BOOL OS_WINAPI ShellExecuteExW(os::SHELLEXECUTEINFOW* info) {
  if (info == nullptr || info->cbSize != sizeof *info || info->lpFile == nullptr) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string verb = Lower(info->lpVerb != nullptr ? info->lpVerb : u"");
  const bool elevate = verb == u"runas";
  if (!elevate && !verb.empty() && verb != u"open") {
    os::SetLastError(os::ERROR_NO_ASSOCIATION);
    return 0;
  }
  if (elevate && !Consent(Machine::Current().Config(), info->lpFile)) {
    os::SetLastError(os::ERROR_CANCELLED);
    return 0;
  }
  // Built by appending: GCC 12 at -O3 reports a false -Wrestrict overlap in
  // `literal + std::u16string&&`.
  std::u16string commandLine;
  commandLine += u'"';
  commandLine += info->lpFile;
  commandLine += u'"';
  if (info->lpParameters != nullptr && *info->lpParameters != u'\0') {
    commandLine += u' ';
    commandLine += info->lpParameters;
  }
  std::u16string environment = elevate ? ElevatedEnvironment() : std::u16string();
  os::STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  os::PROCESS_INFORMATION process{};
  if (!os::CreateProcessW(
          nullptr, commandLine.data(), nullptr, nullptr, 0, elevate ? kCreateUnicodeEnvironment : 0,
          elevate ? environment.data() : nullptr, info->lpDirectory, &startup, &process)) {
    return 0;
  }
  os::CloseHandle(process.hThread);
  if ((info->fMask & os::SEE_MASK_NOCLOSEPROCESS) != 0) {
    info->hProcess = process.hProcess;
  } else {
    os::CloseHandle(process.hProcess);
  }
  info->hInstApp = reinterpret_cast<os::HINSTANCE>(kStarted);
  return 1;
}

}  // namespace standin
