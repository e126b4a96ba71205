// User Account Control on the stand-in: the token a process gets, the
// rights it has, and the shell's "runas" start, on machines that play
// systems with and without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/elevation.h"
#include "os/files.h"
#include "os/process.h"
#include "os/registry.h"
#include "os/security.h"
#include "support/scratch.h"

namespace vt {
namespace {

struct Machine {
  const char* version;
  bool administrator;
  bool filtered;
  bool consent;
};

std::string MachineIni(const Machine& m) {
  return std::string("[windows]\nversion = ") + m.version + "\n[user]\nadministrator = " +
         (m.administrator ? "yes" : "no") + "\n[uac]\nfiltered = " + (m.filtered ? "yes" : "no") +
         "\nconsent = " + (m.consent ? "yes" : "no") + "\n";
}

std::string Describe(const Machine& m, bool elevated) {
  return std::string("Windows ") + m.version + (m.administrator ? ", administrator" : ", user") +
         (m.filtered ? ", UAC filters" : ", no filtering") +
         (elevated ? ", elevated process" : ", ordinary process");
}

// Marks this process as started elevated, as the "runas" start marks its
// program, for one scope.
class ElevatedProcess {
 public:
  explicit ElevatedProcess(bool elevated) {
    if (elevated) setenv("VANTOR_TOKEN", "elevated", 1);
  }
  ~ElevatedProcess() { unsetenv("VANTOR_TOKEN"); }
  ElevatedProcess(const ElevatedProcess&) = delete;
  ElevatedProcess& operator=(const ElevatedProcess&) = delete;
};

os::LSTATUS WriteMachineKey() {
  os::HKEY key = nullptr;
  os::LSTATUS status =
      os::RegCreateKeyExW(os::HKEY_LOCAL_MACHINE, u"Software\\Vantor\\Probe", 0, nullptr, 0,
                          os::KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status == os::ERROR_SUCCESS) os::RegCloseKey(key);
  return status;
}

TEST(StandinElevation, TokenAndRightsFollowTheMachine) {
  struct Case {
    Machine machine;
    bool elevated;
    TokenKind token;
    bool rights;
  };
  const Case cases[] = {
      {{"5.1", true, true, true}, false, TokenKind::kUnsplit, true},   // XP: no UAC at all
      {{"5.1", false, true, true}, false, TokenKind::kUnsplit, false},  // XP limited user
      {{"6.1", true, false, true}, false, TokenKind::kUnsplit, true},  // UAC off
      {{"6.1", true, true, true}, false, TokenKind::kLimited, false},  // filtered administrator
      {{"10.0", true, true, true}, true, TokenKind::kFull, true},      // ... started elevated
      {{"6.0", false, true, true}, false, TokenKind::kUnsplit, false},  // limited user
      {{"6.0", false, true, true}, true, TokenKind::kUnsplit, false},  // limited, however started
  };
  for (const Case& c : cases) {
    const std::string what = Describe(c.machine, c.elevated);
    test::Scratch scratch{MachineIni(c.machine)};
    ElevatedProcess process(c.elevated);
    EXPECT_EQ(CurrentTokenKind(), c.token) << what;
    EXPECT_EQ(WriteMachineKey(), c.rights ? os::ERROR_SUCCESS : os::ERROR_ACCESS_DENIED) << what;
    const std::u16string folder = u"C:\\Program Files\\Vantor Probe";
    EXPECT_EQ(os::CreateDirectoryW(folder.c_str(), nullptr) != 0, c.rights) << what;
  }
}

// The query's errors, as Windows gives them: a token handle that is not
// one, and a buffer too small, which still says the size it needs.
TEST(StandinElevation, TokenQueryErrors) {
  test::Scratch scratch{MachineIni({"6.1", true, true, true})};
  os::HMODULE advapi = os::LoadLibraryW(u"advapi32.dll");
  ASSERT_NE(advapi, nullptr);
  auto openToken =
      reinterpret_cast<os::OpenProcessTokenProc>(os::GetProcAddress(advapi, "OpenProcessToken"));
  auto query = reinterpret_cast<os::GetTokenInformationProc>(
      os::GetProcAddress(advapi, "GetTokenInformation"));
  ASSERT_TRUE(openToken != nullptr && query != nullptr);
  os::HANDLE token = nullptr;
  ASSERT_TRUE(openToken(os::CurrentProcessHandle(), os::TOKEN_QUERY, &token));
  os::DWORD type = 0x55AA;
  os::DWORD length = 0;
  EXPECT_FALSE(query(token, os::TokenElevationType, &type, 2, &length));
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(type, 0x55AAu);
  EXPECT_TRUE(os::CloseHandle(token));
  EXPECT_FALSE(query(token, os::TokenElevationType, &type, sizeof type, &length));
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_INVALID_HANDLE));
}

// "runas" asks, as the system would, and starts its program with the
// elevated token: the child, a shell, exits with 7 when it holds it.
TEST(StandinElevation, RunasAsksAndStartsElevated) {
  struct Case {
    Machine machine;
    const char16_t* verb;
    bool started;
    os::DWORD error;     // when not started
    os::DWORD exitCode;  // when started: 7 elevated, 1 not
  };
  const Case cases[] = {
      {{"6.1", true, true, true}, u"runas", true, 0, 7},
      {{"6.1", true, true, false}, u"runas", false, os::ERROR_CANCELLED, 0},  // "no"
      {{"6.1", false, true, true}, u"runas", false, os::ERROR_CANCELLED, 0},  // no admin password
      {{"5.1", true, false, true}, u"runas", false, os::ERROR_CANCELLED, 0},  // XP's Run As
      {{"6.1", true, false, true}, u"RunAs", true, 0, 7},                    // UAC off: no prompt
      {{"6.1", true, true, true}, u"open", true, 0, 1},
      {{"6.1", true, true, true}, nullptr, true, 0, 1},
      {{"6.1", true, true, true}, u"print", false, os::ERROR_NO_ASSOCIATION, 0},
  };
  for (const Case& c : cases) {
    const std::string what =
        Describe(c.machine, false) + ", verb " + (c.verb != nullptr ? "given" : "none");
    test::Scratch scratch{MachineIni(c.machine)};
    os::HMODULE shell = os::LoadLibraryW(u"SHELL32");
    ASSERT_NE(shell, nullptr);
    auto shellExecute =
        reinterpret_cast<os::ShellExecuteExWProc>(os::GetProcAddress(shell, "ShellExecuteExW"));
    ASSERT_NE(shellExecute, nullptr);
    os::SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = os::SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = c.verb;
    info.lpFile = u"Z:\\bin\\sh";
    info.lpParameters = u"-c \"test \\\"$VANTOR_TOKEN\\\" = elevated && exit 7 || exit 1\"";
    os::SetLastError(0);
    const bool started = shellExecute(&info) != 0;
    ASSERT_EQ(started, c.started) << what << ", error " << os::GetLastError();
    if (!started) {
      EXPECT_EQ(os::GetLastError(), c.error) << what;
      EXPECT_EQ(info.hProcess, nullptr) << what;
      continue;
    }
    ASSERT_NE(info.hProcess, nullptr) << what;
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(info.hInstApp), 32u) << what;
    EXPECT_EQ(os::WaitForSingleObject(info.hProcess, 10000), os::WAIT_OBJECT_0) << what;
    os::DWORD exitCode = 0;
    EXPECT_TRUE(os::GetExitCodeProcess(info.hProcess, &exitCode));
    EXPECT_EQ(exitCode, c.exitCode) << what;
    os::CloseHandle(info.hProcess);
  }
}

}  // namespace
}  // namespace vt
