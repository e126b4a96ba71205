#include "base/elevation.h"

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

bool IsElevatedCopy(const Text& commandLine) {
  const Text word = kElevatedCopyWord;
  if (commandLine.size() < word.size() ||
      commandLine.compare(commandLine.size() - word.size(), word.size(), word) != 0) {
    return false;
  }
  return commandLine.size() == word.size() ||
         commandLine[commandLine.size() - word.size() - 1] == u' ';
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
  const Text parameters =
      commandLine.empty() ? Text(kElevatedCopyWord) : commandLine + u" " + kElevatedCopyWord;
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
  os::DWORD exitCode = 0;
  if (os::WaitForSingleObject(info.hProcess, os::INFINITE) == os::WAIT_OBJECT_0 &&
      os::GetExitCodeProcess(info.hProcess, &exitCode)) {
    run.outcome = ElevatedRun::kRan;
    run.exitCode = static_cast<int>(exitCode);
  } else {
    run.error = os::GetLastError();
  }
  os::CloseHandle(info.hProcess);
  return run;
}

}  // namespace vt
