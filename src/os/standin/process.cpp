// Processes, libraries, the keyboard state and the runtime's pseudo-random
// numbers on the stand-in.
//
// A Windows program started with CreateProcessW becomes a Linux program
// started with posix_spawn. Its argv is what the C runtime of a Windows
// child would make of the command line, and the command line itself travels
// in VANTOR_COMMAND_LINE, so a child can see exactly the string a Windows
// child gets from GetCommandLineW; its creator's process id travels in
// VANTOR_CREATOR_PID. A library is a Linux shared object that
// exports the same names as the Windows library.
#include "os/process.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os/files.h"
#include "os/standin/command_line.h"
#include "os/standin/errno_errors.h"
#include "os/standin/files_sharing.h"
#include "os/standin/handles.h"
#include "os/standin/host_read.h"
#include "os/standin/paths.h"
#include "os/standin/resource_module.h"
#include "os/standin/system_modules.h"
#include "os/standin/text_encoding.h"
#include "os/standin/x11_keyboard.h"

extern char** environ;

namespace os {

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kCreateUnicodeEnvironment = 0x400;

// A child process, shared by its process and thread handles. The child is
// reaped by whichever wait first sees it end; the exit code stays here.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Every handle is closed. Windows lets the child run on; a Linux child
  // that nobody reaps stays a zombie, so a thread waits for it instead.
  ~ChildProcess() {
    std::lock_guard<std::mutex> guard(lock_);
    if (pidfd_ >= 0) {
      close(pidfd_);
    }
    if (!ended_) {
      pid_t pid = pid_;
      std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    }
  }

  pid_t Pid() const { return pid_; }

  // True when the child has ended; exitCode receives its code.
  bool Ended(DWORD* exitCode) {
    std::lock_guard<std::mutex> guard(lock_);
    ReapLocked();
    if (ended_ && exitCode != nullptr) {
      *exitCode = exitCode_;
    }
    return ended_;
  }

  DWORD Wait(DWORD milliseconds) {
    const bool forever = milliseconds == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    auto pause = std::chrono::milliseconds(1);
    while (!Ended(nullptr)) {
      Clock::duration left = deadline - Clock::now();
      if (!forever && left <= Clock::duration::zero()) {
        return WAIT_TIMEOUT;
      }
      if (pidfd_ >= 0) {
        // The descriptor turns readable when the child ends.
        int ms = forever
                     ? -1
                     : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        pollfd watch{pidfd_, POLLIN, 0};
        poll(&watch, 1, ms);
      } else {
        // No pidfd (an old kernel): look again after a short, growing pause.
        std::this_thread::sleep_for(forever ? pause : std::min<Clock::duration>(pause, left));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
      }
    }
    return WAIT_OBJECT_0;
  }

  BOOL Terminate(UINT exitCode) {
    std::lock_guard<std::mutex> guard(lock_);
    ReapLocked();
    if (ended_) {
      // Windows refuses to end a process that has already ended.
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    // The child is not reaped yet, so its pid still names it.
    if (kill(pid_, SIGKILL) != 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    terminated_ = true;
    terminateCode_ = exitCode;
    return 1;
  }

 private:
  void ReapLocked() {
    if (ended_) {
      return;
    }
    int status = 0;
    pid_t result;
    do {
      result = waitpid(pid_, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) {
      return;
    }
    ended_ = true;
    // When someone else reaped it (SIGCHLD ignored), the code is lost.
    exitCode_ = 1;
    if (result < 0) {
      return;
    }
    if (terminated_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
      exitCode_ = terminateCode_;
    } else if (WIFEXITED(status)) {
      exitCode_ = static_cast<DWORD>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      // A child killed by a signal: the shell's convention, never 0.
      exitCode_ = 128u + static_cast<DWORD>(WTERMSIG(status));
    }
  }

  const pid_t pid_;
  int pidfd_ = -1;
  std::mutex lock_;
  bool ended_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
  bool terminated_ = false;
  UINT terminateCode_ = 0;
};

// Both handles of a child wait for its end: a Windows process ends with its
// last thread, and the stand-in's children are single programs.
struct ProcessObject : standin::HandleObject {
  explicit ProcessObject(std::shared_ptr<ChildProcess> c) : child(std::move(c)) {}
  DWORD Wait(DWORD milliseconds) override { return child->Wait(milliseconds); }
  std::shared_ptr<ChildProcess> child;
};

struct ThreadObject : standin::HandleObject {
  explicit ThreadObject(std::shared_ptr<ChildProcess> c) : child(std::move(c)) {}
  DWORD Wait(DWORD milliseconds) override { return child->Wait(milliseconds); }
  std::shared_ptr<ChildProcess> child;
};

// The program named at the start of a command line: a quoted first token,
// else everything up to the first blank. Windows tries successive prefixes
// of an unquoted name that holds blanks ("C:\Program Files\x" first as
// "C:\Program"); the stand-in takes the first blank as the end.
std::u16string ProgramOf(const std::u16string& line) {
  if (!line.empty() && line[0] == u'"') {
    std::size_t end = line.find(u'"', 1);
    return line.substr(1, end == std::u16string::npos ? std::u16string::npos : end - 1);
  }
  std::size_t end = line.find_first_of(u" \t");
  return line.substr(0, end);
}

// The host file a Windows path names. C: is the stand-in machine's drive;
// Z: is the host's own root, as Wine has it, so that host programs and
// libraries can be named. Empty for any other path.
std::filesystem::path HostPath(const std::u16string& text) {
  if (text.size() >= 2 && (text[0] == u'Z' || text[0] == u'z') && text[1] == u':') {
    std::u16string rest = text.substr(2);
    for (char16_t& c : rest) {
      if (c == u'\\') c = u'/';
    }
    return std::filesystem::path(standin::Utf16ToUtf8(rest.empty() ? u"/" : rest))
        .lexically_normal();
  }
  standin::WindowsPath path;
  if (standin::ParseWindowsPath(text, &path) != ERROR_SUCCESS) {
    return {};
  }
  return standin::Locate(path).host;
}

bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Where a program name leads on the host. A Windows path (C:\..., Z:\...)
// goes through the machine's drive mapping. A name taken from the command
// line may leave out ".exe", and a bare one is looked up along PATH, as
// Windows looks along its search path; the stand-in's programs have no
// extension, so the name as given is tried first. Empty when nothing fits.
std::filesystem::path ResolveProgram(const std::u16string& name, bool fromCommandLine) {
  if (!fromCommandLine) {
    return HostPath(name);
  }
  std::size_t folderEnd = name.find_last_of(u"\\/:");
  std::vector<std::u16string> candidates{name};
  if (name.find(u'.', folderEnd == std::u16string::npos ? 0 : folderEnd) == std::u16string::npos) {
    candidates.push_back(name + u".exe");
  }
  for (const std::u16string& candidate : candidates) {
    if (folderEnd != std::u16string::npos) {
      std::filesystem::path path = HostPath(candidate);
      if (!path.empty() && IsFile(path)) {
        return path;
      }
      continue;
    }
    const char* pathList = std::getenv("PATH");
    std::string list = pathList != nullptr ? pathList : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= list.size();) {
      std::size_t colon = std::min(list.find(':', start), list.size());
      std::string folder = list.substr(start, colon - start);
      std::filesystem::path path =
          std::filesystem::path(folder.empty() ? "." : folder) / standin::Utf16ToUtf8(candidate);
      if (IsFile(path)) {
        return path;
      }
      start = colon + 1;
    }
  }
  return folderEnd != std::u16string::npos ? HostPath(name) : std::filesystem::path();
}

// The first bytes of a file: enough to tell a program or library from
// other files, as Windows does by their headers.
std::string HeadOf(const std::filesystem::path& path) { return standin::ReadHostBytes(path, 0, 4); }

constexpr char kElfMagic[] = {'\x7f', 'E', 'L', 'F'};

bool IsElf(const std::string& head) {
  return head.size() == sizeof kElfMagic && std::memcmp(head.data(), kElfMagic, 4) == 0;
}

// Whether every part of a 64-bit ELF file that loading maps lies inside
// the file. dlopen maps a library cut short (by a full disk, or a copy
// whose source another process was rewriting) all the same and the process
// dies of SIGBUS on the first page past the end; Windows refuses such an
// image with ERROR_BAD_EXE_FORMAT. Other classes are left to dlopen.
bool ImageIsWhole(const std::filesystem::path& path) {
  const std::string head = standin::ReadHostBytes(path, 0, sizeof(Elf64_Ehdr));
  Elf64_Ehdr header{};
  std::memcpy(&header, head.data(), head.size());
  if (head.size() < EI_NIDENT || header.e_ident[EI_CLASS] != ELFCLASS64) {
    return true;
  }
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || head.size() != sizeof header || header.e_phentsize != sizeof(Elf64_Phdr) ||
      header.e_phoff > size || (size - header.e_phoff) / sizeof(Elf64_Phdr) < header.e_phnum) {
    return false;
  }
  const std::string table = standin::ReadHostBytes(path, static_cast<std::size_t>(header.e_phoff),
                                                   header.e_phnum * sizeof(Elf64_Phdr));
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    if (table.size() < (i + 1) * sizeof segment) {
      return false;
    }
    std::memcpy(&segment, table.data() + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD &&
        (segment.p_offset > size || size - segment.p_offset < segment.p_filesz)) {
      return false;
    }
  }
  return true;
}

// A file that is there but no program is refused as Windows refuses it.
bool LooksRunnable(const std::filesystem::path& path) {
  std::string head = HeadOf(path);
  return IsElf(head) || head.rfind("#!", 0) == 0;
}

// The child's environment: the given block (16-bit or 8-bit strings, each
// ending with a null, the block with another) or the caller's, with the
// command line and the creator's process id added. Windows keeps the id of
// the process that created another for the child's whole life, even once the
// creator has ended; a Linux child whose parent has ended sees another.
std::vector<std::string> ChildEnvironment(const void* block, bool wide,
                                          const std::u16string& commandLine) {
  std::vector<std::string> entries;
  if (block == nullptr) {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      entries.emplace_back(*entry);
    }
  } else if (wide) {
    for (const char16_t* p = static_cast<const char16_t*>(block); *p != u'\0';) {
      std::u16string entry(p);
      p += entry.size() + 1;
      entries.push_back(standin::Utf16ToUtf8(entry));
    }
  } else {
    for (const char* p = static_cast<const char*>(block); *p != '\0';) {
      std::string entry(p);
      p += entry.size() + 1;
      entries.push_back(std::move(entry));
    }
  }
  static const std::string kLine = "VANTOR_COMMAND_LINE=";
  static const std::string kCreator = "VANTOR_CREATOR_PID=";
  std::erase_if(entries, [](const std::string& e) {
    return e.rfind(kLine, 0) == 0 || e.rfind(kCreator, 0) == 0;
  });
  entries.push_back(kLine + standin::Utf16ToUtf8(commandLine));
  entries.push_back(kCreator + std::to_string(getpid()));
  return entries;
}

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// The libraries LoadLibraryW has opened: GetProcAddress follows no other
// handle, which dlsym could not tell from a made-up one.
std::mutex librariesLock;
std::set<void*> libraries;

}  // namespace

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, void*, void*, BOOL,
                    DWORD creationFlags, void* environment, LPCWSTR currentDirectory, STARTUPINFOW*,
                    PROCESS_INFORMATION* processInformation) {
  if ((applicationName == nullptr && commandLine == nullptr) || processInformation == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Without a command line the child sees the application name as its own.
  std::u16string line =
      commandLine != nullptr ? std::u16string(commandLine) : std::u16string(applicationName);
  std::u16string programName =
      applicationName != nullptr ? std::u16string(applicationName) : ProgramOf(line);
  if (programName.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  std::filesystem::path program = ResolveProgram(programName, applicationName == nullptr);
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  std::error_code error;
  if (std::filesystem::is_directory(program, error)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  if (!std::filesystem::exists(program, error)) {
    SetLastError(std::filesystem::exists(program.parent_path(), error) ? ERROR_FILE_NOT_FOUND
                                                                       : ERROR_PATH_NOT_FOUND);
    return 0;
  }
  if (!LooksRunnable(program)) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return 0;
  }
  std::filesystem::path folder;
  if (currentDirectory != nullptr) {
    folder = HostPath(currentDirectory);
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
      SetLastError(ERROR_DIRECTORY);
      return 0;
    }
  }

  std::vector<std::string> args;
  for (const std::u16string& arg : standin::SplitCommandLine(line)) {
    args.push_back(standin::Utf16ToUtf8(arg));
  }
  std::vector<std::string> env =
      ChildEnvironment(environment, (creationFlags & kCreateUnicodeEnvironment) != 0, line);
  std::vector<char*> argv = PointersTo(args);
  std::vector<char*> envp = PointersTo(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A Windows child inherits no handles unless asked, and the stand-in never
  // asks: only the standard streams go across.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int spawnError =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawnError != 0) {
    SetLastError(standin::ErrorFromErrno(spawnError));
    return 0;
  }

  auto child = std::make_shared<ChildProcess>(pid);
  processInformation->hProcess = standin::RegisterHandle(std::make_shared<ProcessObject>(child));
  processInformation->hThread = standin::RegisterHandle(std::make_shared<ThreadObject>(child));
  processInformation->dwProcessId = static_cast<DWORD>(pid);
  // A Linux program's first thread carries the process's id.
  processInformation->dwThreadId = static_cast<DWORD>(pid);
  return 1;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  std::shared_ptr<standin::HandleObject> object = standin::LookupHandle(handle);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->Wait(milliseconds);
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  std::shared_ptr<ProcessObject> object = standin::LookupHandleAs<ProcessObject>(process);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (exitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!object->child->Ended(exitCode)) {
    *exitCode = STILL_ACTIVE;
  }
  return 1;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  std::shared_ptr<ProcessObject> object = standin::LookupHandleAs<ProcessObject>(process);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return object->child->Terminate(exitCode);
}

HMODULE LoadLibraryW(LPCWSTR fileName) {
  if (fileName == nullptr || *fileName == u'\0') {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The system's own libraries are the stand-in's code, named without a
  // folder as programs name them.
  if (HMODULE system = standin::SystemModule(standin::Utf16ToUtf8(fileName)); system != nullptr) {
    return system;
  }
  std::filesystem::path path = HostPath(fileName);
  if (path.empty() || !IsFile(path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (!IsElf(HeadOf(path)) || !ImageIsWhole(path)) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(librariesLock);
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    // An import that is missing is Windows' "procedure not found"; any other
    // refusal (a library it needs is missing, a foreign architecture) is
    // "module not found".
    const char* why = dlerror();
    bool missingSymbol = why != nullptr && std::strstr(why, "undefined symbol") != nullptr;
    SetLastError(missingSymbol ? ERROR_PROC_NOT_FOUND : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (libraries.insert(module).second) {
    standin::HoldLoadedImage(path);
  }
  return reinterpret_cast<HMODULE>(module);
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  if (module == nullptr || procName == nullptr ||
      (reinterpret_cast<std::uintptr_t>(procName) >> 16) == 0) {
    // Lookups by ordinal have no counterpart in a shared object.
    SetLastError(module == nullptr ? ERROR_MOD_NOT_FOUND : ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // advapi32 and shell32 are the stand-in's own code, not files.
  if (standin::IsSystemModule(module)) {
    return standin::SystemModuleProc(module, procName);
  }
  {
    std::lock_guard<std::mutex> guard(librariesLock);
    if (libraries.count(module) == 0) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
  }
  dlerror();
  void* address = dlsym(reinterpret_cast<void*>(module), procName);
  if (address == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(address);
}

DWORD ModuleFileNameOfAddress(const void* address, LPWSTR buffer, DWORD bufferChars) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::error_code error;
  std::filesystem::path file = std::filesystem::canonical(info.dli_fname, error);
  if (error) {
    file = info.dli_fname;
  }
  return standin::CopyModulePath(standin::WindowsPathOf(file), buffer, bufferChars);
}

short GetAsyncKeyState(int virtualKey) {
  return standin::KeyIsDown(virtualKey) ? static_cast<short>(0x8000) : 0;
}

void Sleep(DWORD milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int Rand() {
  // The runtime's generator: one state per thread, starting at 1.
  thread_local std::uint32_t state = 1;
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

}  // namespace os
