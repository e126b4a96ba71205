// The installer's machine-wide lock over the seam's named mutexes: the same
// tests run on the stand-in and, cross-built, under Wine. The lock belongs to
// a thread, so another install is played by another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "install/install_lock.h"
#include "os/errors.h"
#include "os/files.h"
#include "os/mutex.h"
#include "os/process.h"
#include "os/security.h"
#include "support/scratch.h"
#include "support/text.h"
#include "support/wine.h"

namespace {

using vt::InstallLock;
using Outcome = InstallLock::Outcome;

// A lock of the test's own, so that tests never meet each other's.
std::u16string LockName() {
  const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::u16string name = u"vt-unit-";
  for (const char* c = test; *c != 0; ++c) name.push_back(static_cast<char16_t>(*c));
  return name;
}

// Polls until `done` holds, at most ten seconds.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) os::Sleep(10);
  return done();
}

// A thread running `body`; joined (bounded) when the object goes.
class Thread {
 public:
  explicit Thread(std::function<void()> body) : body_(std::move(body)) {
    handle_ = os::BeginThreadEx(&Thread::Start, this);
  }
  ~Thread() { Join(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool Join() {
    if (handle_ == nullptr) return false;
    const bool ended = os::WaitForSingleObject(handle_, 10000) == os::WAIT_OBJECT_0;
    os::CloseHandle(handle_);
    handle_ = nullptr;
    return ended;
  }

 private:
  static unsigned OS_WINAPI Start(void* self) {
    static_cast<Thread*>(self)->body_();
    return 0;
  }
  std::function<void()> body_;
  os::HANDLE handle_ = nullptr;
};

// Another install: takes the lock on a thread of its own and holds it until
// told to let go.
class OtherInstall {
 public:
  explicit OtherInstall(const std::u16string& name)
      : thread_([this, name] {
          InstallLock lock;
          taken_ = lock.Take(name, 0) == Outcome::kTaken;
          holding_ = true;
          Eventually([this] { return letGo_.load(); });
          released_ = true;
        }) {}
  ~OtherInstall() { LetGo(); }
  bool Holding() {
    return Eventually([this] { return holding_.load(); }) && taken_;
  }
  void LetGo() { letGo_ = true; }
  bool Released() const { return released_; }

 private:
  std::atomic<bool> taken_{false};
  std::atomic<bool> holding_{false};
  std::atomic<bool> letGo_{false};
  std::atomic<bool> released_{false};
  Thread thread_;
};

TEST(InstallLock, OneHolderAtATimeAndFreeAgainOnceItGoes) {
  vt::test::Scratch scratch;
  const std::u16string name = LockName();
  {
    InstallLock lock;
    ASSERT_EQ(lock.Take(name, 0), Outcome::kTaken);
    EXPECT_TRUE(lock.Held());
    Outcome other = Outcome::kTaken;
    Thread([&] { other = InstallLock().Take(name, 0); }).Join();
    EXPECT_EQ(other, Outcome::kTimedOut);
  }
  Outcome after = Outcome::kTimedOut;
  Thread([&] { after = InstallLock().Take(name, 0); }).Join();
  EXPECT_EQ(after, Outcome::kTaken);
}

TEST(InstallLock, WaitsForTheHolderToLetGo) {
  vt::test::Scratch scratch;
  const std::u16string name = LockName();
  OtherInstall other(name);
  ASSERT_TRUE(other.Holding());
  Thread letGo([&] {
    os::Sleep(200);
    other.LetGo();
  });
  InstallLock lock;
  EXPECT_EQ(lock.Take(name, 10000), Outcome::kTaken);
  EXPECT_TRUE(other.Released());
}

TEST(InstallLock, GivesUpWhenTheWaitRunsOut) {
  vt::test::Scratch scratch;
  const std::u16string name = LockName();
  OtherInstall other(name);
  ASSERT_TRUE(other.Holding());
  InstallLock lock;
  EXPECT_EQ(lock.Take(name, 300), Outcome::kTimedOut);
  EXPECT_FALSE(lock.Held());
  EXPECT_FALSE(other.Released());
}

TEST(InstallLock, TakesOverFromAHolderThatEndedWithoutLettingGo) {
  vt::test::Scratch scratch;
  const std::u16string name = LockName();
  // Its handle keeps the mutex in being after its thread has gone, as a
  // waiting install's does.
  InstallLock ended;
  Outcome first = Outcome::kTimedOut;
  Thread([&] { first = ended.Take(name, 0); }).Join();  // and the thread ends, owning it
  ASSERT_EQ(first, Outcome::kTaken);
  {
    InstallLock lock;
    EXPECT_EQ(lock.Take(name, 0), Outcome::kTakenOver);
    EXPECT_TRUE(lock.Held());
  }
  // Said once: the next holder finds it free.
  Outcome next = Outcome::kTimedOut;
  Thread([&] { next = InstallLock().Take(name, 0); }).Join();
  EXPECT_EQ(next, Outcome::kTaken);
}

// Reads an object's owner and DACL as the lock itself does.
std::vector<os::BYTE> SecurityOf(os::HANDLE object) {
  auto read = reinterpret_cast<os::GetKernelObjectSecurityProc>(
      os::GetProcAddress(os::LoadLibraryW(u"advapi32.dll"), "GetKernelObjectSecurity"));
  std::vector<os::BYTE> descriptor(512, 0xCC);
  os::DWORD needed = 0;
  if (read == nullptr ||
      !read(object, os::OWNER_SECURITY_INFORMATION | os::DACL_SECURITY_INFORMATION,
            descriptor.data(), static_cast<os::DWORD>(descriptor.size()), &needed)) {
    return {};
  }
  descriptor.resize(needed);
  return descriptor;
}

TEST(InstallLock, OnlyAdministratorsAndSystemMayTakeIt) {
  vt::test::Scratch scratch;
  InstallLock lock;
  ASSERT_EQ(lock.Take(LockName(), 0), Outcome::kTaken);
  // Where the system lacks private namespaces (or has them only in name, as
  // Wine does), the lock stands on the global name: say which this run met.
  std::printf("[   NOTE   ] the install lock is %s (private namespace %s)\n",
              vt::test::Narrow(lock.Name()).c_str(),
              lock.NamespaceMissing() == 0
                  ? "in use"
                  : ("missing, error " + std::to_string(lock.NamespaceMissing())).c_str());
  const std::u16string expected =
      (lock.NamespaceMissing() == 0 ? u"VantorToolbarSetup\\" : u"Global\\") + LockName();
  EXPECT_EQ(lock.Name(), expected);
  os::HANDLE opened = os::OpenMutexW(os::SYNCHRONIZE | os::MUTEX_MODIFY_STATE | os::READ_CONTROL, 0,
                                     lock.Name().c_str());
  ASSERT_NE(opened, nullptr);
  const std::vector<os::BYTE> descriptor = SecurityOf(opened);
  os::CloseHandle(opened);
  ASSERT_FALSE(descriptor.empty());
  EXPECT_TRUE(vt::IsAdministratorsOnlyDescriptor(descriptor.data(),
                                                 static_cast<os::DWORD>(descriptor.size())));
}

// Self-relative descriptors as a squatter makes them.
std::vector<os::BYTE> WorldDescriptor(os::DWORD access) {
  // One ACE for S-1-1-0; no owner: the creator becomes it.
  std::vector<os::BYTE> d = {1,  0, 0x04, 0x80, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0,  0,
                             20, 0, 0,    0,    2, 0, 28, 0, 1, 0, 0, 0, 0, 0, 20, 0};
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<os::BYTE>(access >> (8 * i)));
  for (os::BYTE b : {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}) d.push_back(b);
  return d;
}

// A mutex of the lock's name that some other program made and holds: the
// install ends at once instead of waiting for a holder that never lets go.
TEST(InstallLock, AMutexItDidNotMakeEndsTheWaitAtOnce) {
  struct Case {
    const char* what;
    std::vector<os::BYTE> descriptor;  // empty: a null DACL
  };
  const Case cases[] = {
      {"every user may do anything", WorldDescriptor(0x001F0001)},
      {"every user may wait and release (the earlier release's lock)", WorldDescriptor(0x00100001)},
      {"a null DACL", {1, 0, 0x04, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  vt::test::Scratch scratch;
  InstallLock probe;
  ASSERT_EQ(probe.Take(u"vt-unit-probe", 0), Outcome::kTaken);
  if (probe.NamespaceMissing() == 0) {
    GTEST_SKIP() << "the lock is in a private namespace here, where no other user can make a name";
  }
  int round = 0;
  for (const Case& c : cases) {
    const std::u16string name = LockName() + u"-" + static_cast<char16_t>(u'a' + round++);
    std::atomic<bool> holding{false};
    std::atomic<bool> letGo{false};
    Thread squatter([&] {
      os::SECURITY_ATTRIBUTES attributes{sizeof attributes,
                                         const_cast<os::BYTE*>(c.descriptor.data()), 0};
      os::HANDLE mutex = os::CreateMutexW(&attributes, 1, (u"Global\\" + name).c_str());
      holding = mutex != nullptr;
      Eventually([&] { return letGo.load(); });
      os::ReleaseMutex(mutex);
      os::CloseHandle(mutex);
    });
    ASSERT_TRUE(Eventually([&] { return holding.load(); })) << c.what;
    InstallLock lock;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lock.Take(name, 20000), Outcome::kForeign) << c.what;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(2)) << c.what;
    EXPECT_FALSE(lock.Held()) << c.what;
    letGo = true;
  }
}

// The seam's mutex itself: entered again by its owner, and released as often.
TEST(NamedMutex, ReleasedOnlyByItsOwnerAndAsOftenAsTaken) {
  vt::test::Scratch scratch;
  os::HANDLE mutex = os::CreateMutexW(nullptr, 1, u"Local\\vt-unit-counted");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(os::WaitForSingleObject(mutex, 0), os::WAIT_OBJECT_0);  // twice now
  EXPECT_NE(os::ReleaseMutex(mutex), 0);
  EXPECT_NE(os::ReleaseMutex(mutex), 0);
  os::SetLastError(0);
  EXPECT_EQ(os::ReleaseMutex(mutex), 0);
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_NOT_OWNER));
  os::CloseHandle(mutex);
}

void SetWaitVariable(const char* value) {
#if defined(_WIN32)
  _putenv_s("VANTOR_INSTALL_WAIT_SECONDS", value != nullptr ? value : "");
#else
  if (value != nullptr) {
    ::setenv("VANTOR_INSTALL_WAIT_SECONDS", value, 1);
  } else {
    ::unsetenv("VANTOR_INSTALL_WAIT_SECONDS");
  }
#endif
}

TEST(InstallLock, TheWaitIsTenMinutesUnlessTheEnvironmentSaysHowManySeconds) {
  struct Case {
    const char* value;
    os::DWORD milliseconds;
  };
  const Case cases[] = {
      {nullptr, 600000}, {"5", 5000},    {"0", 0},       {"86400", 86400000},
      {"86401", 600000}, {"-1", 600000}, {"5s", 600000}, {"99999999999999", 600000}};
  for (const Case& c : cases) {
    SetWaitVariable(c.value);
    EXPECT_EQ(vt::InstallWaitMilliseconds(), c.milliseconds) << (c.value ? c.value : "(unset)");
  }
  SetWaitVariable(nullptr);
}

}  // namespace
