#include "base/elevation.h"

#include <cstdint>

#include "base/browser_launcher.h"
#include "base/exit_codes.h"
#include "base/page_requests.h"
#include "os/files.h"
#include "os/process.h"
#include "os/resources.h"
#include "os/security.h"

namespace vt {

namespace {

// A call of a system library, found at run time. The library is one the
// program imports from already, so it stays loaded: nothing to free.
template <class Proc>
Proc SystemCall(const char16_t* library, const char* name) {
  os::HMODULE module = os::LoadLibraryW(library);
  return module != nullptr ? reinterpret_cast<Proc>(os::GetProcAddress(module, name)) : nullptr;
}

}  // namespace

TokenKind CurrentTokenKind() {
  auto openToken = SystemCall<os::OpenProcessTokenProc>(u"advapi32.dll", "OpenProcessToken");
  auto tokenInformation =
      SystemCall<os::GetTokenInformationProc>(u"advapi32.dll", "GetTokenInformation");
  os::HANDLE token = nullptr;
  if (openToken == nullptr || tokenInformation == nullptr ||
      !openToken(os::CurrentProcessHandle(), os::TOKEN_QUERY, &token)) {
    return TokenKind::kUnsplit;
  }
  // Before Vista the class is unknown and the call fails: no split token.
  os::DWORD type = 0;
  os::DWORD length = 0;
  const bool known =
      tokenInformation(token, os::TokenElevationType, &type, sizeof type, &length) != 0;
  os::CloseHandle(token);
  if (known && type == os::TokenElevationTypeFull) {
    return TokenKind::kFull;
  }
  if (known && type == os::TokenElevationTypeLimited) {
    return TokenKind::kLimited;
  }
  return TokenKind::kUnsplit;
}

namespace {

// The last word of a command line: what follows its last blank.
Text LastWord(const Text& commandLine) {
  const std::size_t blank = commandLine.rfind(u' ');
  return blank == Text::npos ? commandLine : commandLine.substr(blank + 1);
}

// A number of one to ten digits without a leading zero, that fits in 32
// bits; 0 for anything else.
std::uint64_t WordNumber(const Text& digits) {
  if (digits.empty() || digits.size() > 10 || digits[0] == u'0') {
    return 0;
  }
  std::uint64_t number = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return 0;
    number = number * 10 + static_cast<std::uint64_t>(c - u'0');
  }
  return number <= 0xFFFFFFFFu ? number : 0;
}

// Reads the copy's word: false when the last word is not the copy's.
bool ReadCopyWord(const Text& commandLine, PageHandOff* handOff) {
  const Text word = LastWord(commandLine);
  const Text prefix = kElevatedCopyWord;
  if (word.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  *handOff = {};
  if (word.size() == prefix.size()) {
    return true;
  }
  if (word[prefix.size()] != u':') {
    return false;
  }
  const Text rest = word.substr(prefix.size() + 1);
  const std::size_t colon = rest.find(u':');
  if (colon == Text::npos) {
    return false;
  }
  const std::uint64_t process = WordNumber(rest.substr(0, colon));
  const std::uint64_t handle = WordNumber(rest.substr(colon + 1));
  if (process == 0 || handle == 0) {
    return false;
  }
  handOff->processId = static_cast<os::DWORD>(process);
  handOff->handle = static_cast<std::uintptr_t>(handle);
  return true;
}

}  // namespace

bool IsElevatedCopy(const Text& commandLine) {
  PageHandOff handOff;
  return ReadCopyWord(commandLine, &handOff);
}

Text ElevatedCopyWord(const PageHandOff& handOff) {
  Text word = kElevatedCopyWord;
  if (!handOff.empty()) {
    word += u':';
    word += DecimalText(static_cast<long long>(handOff.processId));
    word += u':';
    word += DecimalText(static_cast<long long>(handOff.handle));
  }
  return word;
}

PageHandOff PageHandOffOf(const Text& commandLine) {
  PageHandOff handOff;
  return ReadCopyWord(commandLine, &handOff) ? handOff : PageHandOff{};
}

bool ShouldStartElevatedCopy(bool quiet, TokenKind token, bool elevatedCopy) {
  return !quiet && token == TokenKind::kLimited && !elevatedCopy;
}

ElevatedRun RunElevatedCopy(const Text& commandLine, int showCommand) {
  ElevatedRun run;
  auto shellExecute = SystemCall<os::ShellExecuteExWProc>(u"shell32.dll", "ShellExecuteExW");
  os::WCHAR program[260] = {};
  const os::DWORD length = os::GetModuleFileNameW(nullptr, program, 260);
  if (shellExecute == nullptr || length == 0 || length >= 260) {
    run.error = shellExecute == nullptr ? os::GetLastError() : os::ERROR_FILENAME_EXCED_RANGE;
    return run;
  }
  // Without the pipe the copy opens no page: it starts no browser itself.
  PageRequests pages;
  const Text word = ElevatedCopyWord(pages.Create() ? pages.HandOff() : PageHandOff{});
  const Text parameters = commandLine.empty() ? word : commandLine + u" " + word;
  os::SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = os::SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = u"runas";
  info.lpFile = program;
  info.lpParameters = parameters.c_str();
  info.nShow = showCommand;
  if (!shellExecute(&info)) {
    run.error = os::GetLastError();
    run.outcome = run.error == os::ERROR_CANCELLED ? ElevatedRun::kDeclined : ElevatedRun::kFailed;
    return run;
  }
  if (info.hProcess == nullptr) {
    run.error = os::ERROR_INVALID_HANDLE;
    return run;
  }
  // The copy's page requests are looked at a few times a second.
  constexpr os::DWORD kRequestPollMs = 200;
  os::DWORD waited = os::WAIT_TIMEOUT;
  while (waited == os::WAIT_TIMEOUT) {
    waited = os::WaitForSingleObject(info.hProcess, kRequestPollMs);
    pages.Take(OpenUrlInBrowser);
  }
  // Once the copy has started this run must not show a wizard of its own,
  // even when the copy's end cannot be learned: that counts as a failure.
  run.outcome = ElevatedRun::kRan;
  os::DWORD exitCode = 0;
  if (waited == os::WAIT_OBJECT_0 && os::GetExitCodeProcess(info.hProcess, &exitCode)) {
    run.exitCode = static_cast<int>(exitCode);
  } else {
    run.error = os::GetLastError();
    run.exitCode = kExitInstallFailure;
  }
  os::CloseHandle(info.hProcess);
  return run;
}

}  // namespace vt
