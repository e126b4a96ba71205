#include "base/install_log.h"

#include <algorithm>

#include "base/registry_paths.h"
#include "base/texts.h"
#include "os/files.h"
#include "os/system.h"
#include "platform/files.h"

namespace vt {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The number in at least `width` decimal digits.
Text Padded(unsigned number, std::size_t width) {
  Text digits = DecimalText(number);
  return Text(digits.size() < width ? width - digits.size() : 0, u'0') + digits;
}

Text Hex(os::DWORD number) {
  Text digits;
  for (int shift = 28; shift >= 0; shift -= 4) {
    digits.push_back(u"0123456789ABCDEF"[(number >> shift) & 0xF]);
  }
  return u"0x" + digits;
}

Text Timestamp() {
  os::SYSTEMTIME now = {};
  os::GetLocalTime(&now);
  return Padded(now.wYear, 4) + u"-" + Padded(now.wMonth, 2) + u"-" + Padded(now.wDay, 2) + u" " +
         Padded(now.wHour, 2) + u":" + Padded(now.wMinute, 2) + u":" + Padded(now.wSecond, 2) +
         u"." + Padded(now.wMilliseconds, 3);
}

Text WindowsVersion() {
  os::OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (!os::GetVersionExW(&info)) {
    return u"unknown";
  }
  Text pack = TextUpToNull(info.szCSDVersion, 128);
  return DecimalText(info.dwMajorVersion) + u"." + DecimalText(info.dwMinorVersion) + u"." +
         DecimalText(info.dwBuildNumber) + u" " + (pack.empty() ? Text(u"no service pack") : pack);
}

Text WithSubject(const Text& text, const Text& subject) {
  return subject.empty() ? text : text + u", " + subject;
}

// Puts back the caller's last error when the log is done with the thread.
class LastErrorKept {
 public:
  LastErrorKept() : error_(os::GetLastError()) {}
  ~LastErrorKept() { os::SetLastError(error_); }
  LastErrorKept(const LastErrorKept&) = delete;
  LastErrorKept& operator=(const LastErrorKept&) = delete;

 private:
  os::DWORD error_;
};

// The log open for appending, or INVALID_HANDLE_VALUE. Appending only: each
// write lands at the end even when another run appends at the same time.
// Others may read, write and rename it.
//
// A log is never written through a link or a second name: a run with an
// administrator's rights (the elevated wizard) logs into a folder that the
// user's other programs may write, where a link or a hard link planted under
// the log's name would turn our lines into an elevated write to another
// file. A link is opened as itself, and whatever is not a plain file of one
// name is closed unwritten.
os::HANDLE OpenForAppending(const Text& path) {
  os::HANDLE file = os::CreateFileW(
      path.c_str(), os::FILE_APPEND_DATA,
      os::FILE_SHARE_READ | os::FILE_SHARE_WRITE | os::FILE_SHARE_DELETE, nullptr, os::OPEN_ALWAYS,
      os::FILE_ATTRIBUTE_NORMAL | os::FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != os::INVALID_HANDLE_VALUE && !IsSingleNamedFile(file)) {
    os::CloseHandle(file);
    return os::INVALID_HANDLE_VALUE;
  }
  return file;
}

}  // namespace

InstallLog::InstallLog() : InstallLog(GetTempFolder()) {}

Text InstallLog::FolderFor(bool machineRun) {
  return machineRun ? GetInstallFolder(kProductFolder) : GetTempFolder();
}

InstallLog::InstallLog(Text folder) : folder_(std::move(folder)), silenced_(folder_.empty()) {}

Text InstallLog::Path() const { return folder_ + u"VantorToolbarSetup.log"; }

Text InstallLog::OldPath() const { return folder_ + u"VantorToolbarSetup.old.log"; }

void InstallLog::Start(const Text& commandLine, bool administrator) {
  Write(u"start: setup " + ReadTextResource(u"VERS") + u", command line \"" + commandLine +
        u"\", Windows " + WindowsVersion() + u", administrator: " +
        (administrator ? u"yes" : u"no"));
}

bool InstallLog::Step(const char16_t* step, bool succeeded, const Text& subject) {
  const os::DWORD error = os::GetLastError();
  Write(WithSubject(step + (succeeded ? Text(u": ok") : u": failed, error " + DecimalText(error)),
                    subject));
  return succeeded;
}

void InstallLog::StepResult(const char16_t* step, os::HRESULT result, const Text& subject) {
  const Text outcome = os::SUCCEEDED(result) ? u": ok, " : u": failed, ";
  Write(WithSubject(step + outcome + Hex(static_cast<os::DWORD>(result)), subject));
}

void InstallLog::Done(const char16_t* step, const Text& subject) {
  Write(WithSubject(step + Text(u": done"), subject));
}

void InstallLog::Exit(int exitCode, const Text& why) {
  Write(WithSubject(u"exit code " + DecimalText(exitCode), why));
}

void InstallLog::Write(const Text& text) {
  if (silenced_) {
    return;
  }
  LastErrorKept kept;
  if (!Append(ToUtf8(Timestamp() + u" " + text + u"\r\n"))) {
    silenced_ = true;
  }
}

bool InstallLog::Append(const std::string& bytes) {
  const Text path = Path();
  os::HANDLE file = OpenForAppending(path);
  if (file == os::INVALID_HANDLE_VALUE) {
    return false;
  }
  os::DWORD size = os::SetFilePointer(file, 0, nullptr, os::FILE_END);
  if (size != 0 && size != os::INVALID_SET_FILE_POINTER &&
      bytes.size() > kLimitBytes - std::min<os::DWORD>(size, kLimitBytes)) {
    // Moved aside while the handle that was checked still holds it (it
    // shares deletion), so the name moved is the plain file just checked. A
    // rename moves a name, never what a link leads to: a link planted as the
    // old log is replaced, not written through.
    const bool moved =
        os::MoveFileExW(path.c_str(), OldPath().c_str(), os::MOVEFILE_REPLACE_EXISTING) != 0;
    os::CloseHandle(file);
    if (!moved) {
      return false;
    }
    file = OpenForAppending(path);
    if (file == os::INVALID_HANDLE_VALUE) {
      return false;
    }
    size = os::SetFilePointer(file, 0, nullptr, os::FILE_END);
  }
  // A new file starts with the byte-order mark, so that the system's text
  // editor reads it as UTF-8.
  const std::string line = size == 0 ? kByteOrderMark + bytes : bytes;
  os::DWORD written = 0;
  const bool complete =
      size != os::INVALID_SET_FILE_POINTER &&
      os::WriteFile(file, line.data(), static_cast<os::DWORD>(line.size()), &written, nullptr) &&
      written == line.size();
  os::CloseHandle(file);
  return complete;
}

}  // namespace vt
