// The stand-in's named mutexes as files of the machine: what another user's
// program leaves there, and what a process that ended leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "install/install_lock.h"
#include "os/errors.h"
#include "os/files.h"
#include "os/mutex.h"
#include "os/process.h"
#include "os/security.h"
#include "os/standin/machine.h"
#include "support/scratch.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
using vt::InstallLock;
using Outcome = InstallLock::Outcome;

fs::path ObjectsFolder() { return standin::Machine::Current().ObjectsFolder(); }

// The record of the installer's lock on the global name, as a program of
// another process left it; with `open`, that process still has a handle (it
// holds the record's presence byte, and its owner byte when the record says
// "held"), else it has ended.
class ForeignMutex {
 public:
  ForeignMutex(const std::string& record, bool open) {
    fs::create_directories(ObjectsFolder());
    const fs::path file = ObjectsFolder() / "Global%5CVantor Toolbar 4.0 Setup.object";
    std::ofstream(file) << record;
    fd_ = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    struct flock presence {};
    presence.l_type = F_RDLCK;
    presence.l_whence = SEEK_SET;
    presence.l_start = 1;
    presence.l_len = 1;
    held_ = fd_ >= 0 && (!open || ::fcntl(fd_, F_OFD_SETLK, &presence) == 0);
    struct flock owner = presence;
    owner.l_type = F_WRLCK;
    owner.l_start = 0;
    if (held_ && open && record.rfind("held", 0) == 0) {
      held_ = ::fcntl(fd_, F_OFD_SETLK, &owner) == 0;
    }
  }
  ~ForeignMutex() {
    if (fd_ >= 0) ::close(fd_);
  }
  ForeignMutex(const ForeignMutex&) = delete;
  ForeignMutex& operator=(const ForeignMutex&) = delete;
  bool Ready() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

std::string Machine(const char* version, bool administrator) {
  return std::string("[windows]\nversion = ") + version +
         "\n[user]\nadministrator = " + (administrator ? "yes" : "no") + "\n";
}

// What another user's program can leave on the global name, each of which
// the install meets at once, without waiting for a holder that never lets go.
TEST(StandinMutex, ANameSquattedByAnotherUserEndsTheWaitAtOnce) {
  struct Case {
    const char* what;
    const char* record;
    Outcome outcome;
    os::DWORD error;
  };
  const Case cases[] = {
      {"a mutex only its maker may open", "free\nkind mutex\nworld 00000000\nuser other 001f0001\n",
       Outcome::kForeign, os::ERROR_ACCESS_DENIED},
      {"a held mutex every user may take",
       "held 1\nkind mutex\nworld 001f0001\nuser other 001f0001\nowner other\n", Outcome::kForeign,
       os::ERROR_ACCESS_DENIED},
      {"a held mutex for administrators, owned by another user",
       "held 1\nkind mutex\nworld 00000000\nuser other 00000000\nowner other\nadmins 001f0001\n"
       "system 001f0001\n",
       Outcome::kForeign, os::ERROR_ACCESS_DENIED},
      {"an event of that name", "free\nkind event\nworld 001f0003\nuser other 001f0003\n",
       Outcome::kOtherKind, os::ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    vt::test::Scratch scratch;
    ForeignMutex foreign(c.record, true);
    ASSERT_TRUE(foreign.Ready()) << c.what;
    InstallLock lock;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lock.Take(vt::kInstallMutexName, 600000), c.outcome) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
    EXPECT_EQ(lock.Error(), c.error) << c.what;
    EXPECT_FALSE(lock.Held()) << c.what;
    EXPECT_EQ(vt::test::Narrow(lock.Name()), "Global\\Vantor Toolbar 4.0 Setup") << c.what;
  }
}

// The same lock with the descriptor that an administrator's install gives
// it: one install waits for the other, as two installs should.
TEST(StandinMutex, AnotherAdministratorsInstallIsWaitedFor) {
  vt::test::Scratch scratch;
  ForeignMutex other(
      "held 1\nkind mutex\nworld 00000000\nuser admin 00000000\nowner Administrators\n"
      "admins 001f0001\nsystem 001f0001\n",
      true);
  ASSERT_TRUE(other.Ready());
  InstallLock lock;
  EXPECT_EQ(lock.Take(vt::kInstallMutexName, 300), Outcome::kTimedOut);
  EXPECT_FALSE(lock.Held());
}

TEST(StandinMutex, ARecordNoProcessHoldsIsNoMutex) {
  vt::test::Scratch scratch;
  // Left "held" by a process that was killed when no other had it open: on
  // Windows the mutex went with its last handle, and the next one is new.
  ForeignMutex gone("held 1\nworld 00000000\nuser other 001f0001\n", false);
  ASSERT_TRUE(gone.Ready());
  os::SetLastError(0);
  EXPECT_EQ(os::OpenMutexW(os::SYNCHRONIZE, 0, u"Global\\Vantor Toolbar 4.0 Setup"), nullptr);
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_FILE_NOT_FOUND));
  InstallLock lock;
  EXPECT_EQ(lock.Take(vt::kInstallMutexName, 0), Outcome::kTaken);
}

// From Windows 6.0 on the lock lives in a namespace that only administrators
// can make or open: whatever holds the global name does not matter, and a
// limited user cannot get in.
TEST(StandinMutex, OnLaterWindowsTheLockIsInANamespaceOfAdministrators) {
  struct Case {
    const char* version;
    bool administrator;
    Outcome outcome;
    const char* name;
    os::DWORD namespaceMissing;
  };
  const Case cases[] = {
      {"5.1", true, Outcome::kForeign, "Global\\Vantor Toolbar 4.0 Setup",
       os::ERROR_PROC_NOT_FOUND},
      {"6.0", true, Outcome::kTaken, "VantorToolbarSetup\\Vantor Toolbar 4.0 Setup", 0},
      {"6.1", false, Outcome::kNotAdministrator, "", 0},
  };
  for (const Case& c : cases) {
    vt::test::Scratch scratch(Machine(c.version, c.administrator));
    ForeignMutex squatted("held 1\nkind mutex\nworld 001f0001\nuser other 001f0001\n", true);
    ASSERT_TRUE(squatted.Ready());
    InstallLock lock;
    EXPECT_EQ(lock.Take(vt::kInstallMutexName, 0), c.outcome) << c.version;
    EXPECT_EQ(vt::test::Narrow(lock.Name()), c.name) << c.version;
    EXPECT_EQ(lock.NamespaceMissing(), c.namespaceMissing) << c.version;
  }
}

// The namespace's own rules, through the calls as a program finds them.
TEST(StandinMutex, OnlyAnAdministratorMakesTheNamespaceAndOnlyItsMembersOpenIt) {
  // An administrator with the filtered token: the elevated process holds
  // the lock, and the same user's un-elevated one plays a limited user.
  vt::test::Scratch admin(Machine("6.0", true) + "[uac]\nfiltered = yes\n");
  ::setenv(standin::kTokenVariable, standin::kElevatedToken, 1);
  InstallLock lock;
  ASSERT_EQ(lock.Take(vt::kInstallMutexName, 0), Outcome::kTaken);

  os::HMODULE kernel = os::LoadLibraryW(u"kernel32.dll");
  auto createBoundary = reinterpret_cast<os::CreateBoundaryDescriptorWProc>(
      os::GetProcAddress(kernel, "CreateBoundaryDescriptorW"));
  auto addSid = reinterpret_cast<os::AddSIDToBoundaryDescriptorProc>(
      os::GetProcAddress(kernel, "AddSIDToBoundaryDescriptor"));
  auto create = reinterpret_cast<os::CreatePrivateNamespaceWProc>(
      os::GetProcAddress(kernel, "CreatePrivateNamespaceW"));
  auto open = reinterpret_cast<os::OpenPrivateNamespaceWProc>(
      os::GetProcAddress(kernel, "OpenPrivateNamespaceW"));
  ASSERT_TRUE(createBoundary && addSid && create && open);
  os::BYTE admins[] = {1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 0x02, 0, 0};
  os::HANDLE boundary = createBoundary(vt::kInstallBoundaryName.c_str(), 0);
  ASSERT_TRUE(addSid(&boundary, admins));

  // While the install holds it, the namespace exists; a second one of the
  // same alias and boundary cannot be made beside it.
  os::SetLastError(0);
  EXPECT_EQ(create(nullptr, boundary, vt::kInstallNamespaceAlias.c_str()), nullptr);
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_ALREADY_EXISTS));

  // Un-elevated: outside the boundary, and refused by the namespace's
  // descriptor.
  ::unsetenv(standin::kTokenVariable);
  os::SetLastError(0);
  EXPECT_EQ(open(boundary, vt::kInstallNamespaceAlias.c_str()), nullptr);
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_ACCESS_DENIED));
  os::HANDLE elsewhere = createBoundary(u"Somewhere else", 0);
  ASSERT_TRUE(addSid(&elsewhere, admins));
  os::SetLastError(0);
  EXPECT_EQ(create(nullptr, elsewhere, vt::kInstallNamespaceAlias.c_str()), nullptr);
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_ACCESS_DENIED));
  // Nor can it reach the mutex by the alias, not having the namespace open.
  InstallLock limited;
  EXPECT_EQ(limited.Take(vt::kInstallMutexName, 0), Outcome::kNotAdministrator);
  os::SetLastError(0);
  EXPECT_EQ(os::OpenMutexW(os::SYNCHRONIZE, 0, u"OtherAlias\\Vantor Toolbar 4.0 Setup"), nullptr);
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_PATH_NOT_FOUND));
}

}  // namespace
