#include "base/elevation.h"

#include "base/browser_launcher.h"
#include "base/exit_codes.h"
#include "base/page_requests.h"
#include "os/files.h"
#include "os/process.h"
#include "os/resources.h"
#include "os/security.h"
#include "platform/files.h"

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

// The number after "/elevated:" in the copy's word: up to four digits, not
// 0; 0 for a plain "/elevated", -1 when the word is not the copy's.
long CopyNumber(const Text& commandLine) {
  const Text word = LastWord(commandLine);
  const Text prefix = kElevatedCopyWord;
  if (word.compare(0, prefix.size(), prefix) != 0) {
    return -1;
  }
  if (word.size() == prefix.size()) {
    return 0;
  }
  const Text digits = word.substr(prefix.size() + 1);
  if (word[prefix.size()] != u':' || digits.empty() || digits.size() > 4 || digits[0] == u'0') {
    return -1;
  }
  long number = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return -1;
    number = number * 10 + (c - u'0');
  }
  return number;
}

}  // namespace

bool IsElevatedCopy(const Text& commandLine) { return CopyNumber(commandLine) >= 0; }

unsigned PageRequestNumberOf(const Text& commandLine) {
  const long number = CopyNumber(commandLine);
  return number > 0 ? static_cast<unsigned>(number) : 0;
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
  // Without a request file the copy opens its pages itself.
  PageRequests pages;
  Text word = kElevatedCopyWord;
  if (pages.Create(GetTempFolder())) {
    word += u':';
    word += DecimalText(pages.Number());
  }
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
