// The installer's machine-wide lock over the seam's named mutexes: the same
// tests run on the stand-in and, cross-built, under Wine. The lock belongs to
// a thread, so another install is played by another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>

#include "install/install_lock.h"
#include "os/errors.h"
#include "os/files.h"
#include "os/mutex.h"
#include "os/process.h"
#include "support/scratch.h"
#include "support/wine.h"

namespace {

using vt::InstallLock;
using Outcome = InstallLock::Outcome;

// A lock of the test's own, so that tests never meet each other's.
std::u16string LockName() {
  const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::u16string name = u"Global\\vt-unit-";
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
  // A handle of this thread keeps the mutex in being after the holder's
  // has gone, as a waiting install's does.
  os::HANDLE kept = os::CreateMutexW(nullptr, 0, name.c_str());
  ASSERT_NE(kept, nullptr);
  bool owned = false;
  Thread([&] {
    os::HANDLE mutex = os::OpenMutexW(os::SYNCHRONIZE | os::MUTEX_MODIFY_STATE, 0, name.c_str());
    owned = mutex != nullptr && os::WaitForSingleObject(mutex, 0) == os::WAIT_OBJECT_0;
    os::CloseHandle(mutex);  // and the thread ends, owning it
  }).Join();
  ASSERT_TRUE(owned);
  {
    InstallLock lock;
    EXPECT_EQ(lock.Take(name, 0), Outcome::kTakenOver);
    EXPECT_TRUE(lock.Held());
  }
  // Said once: the next holder finds it free.
  Outcome next = Outcome::kTimedOut;
  Thread([&] { next = InstallLock().Take(name, 0); }).Join();
  EXPECT_EQ(next, Outcome::kTaken);
  os::CloseHandle(kept);
}

TEST(InstallLock, OthersMayWaitAndReleaseButNotChangeTheMutex) {
  vt::test::Scratch scratch;
  const std::u16string name = LockName();
  InstallLock lock;
  ASSERT_EQ(lock.Take(name, 0), Outcome::kTaken);
  os::HANDLE opened = os::OpenMutexW(os::SYNCHRONIZE | os::MUTEX_MODIFY_STATE, 0, name.c_str());
  EXPECT_NE(opened, nullptr);
  os::CloseHandle(opened);
  // CreateMutexW opens an existing mutex asking for every access, which the
  // descriptor gives nobody.
  if (vt::test::RunningOnWine()) {
    GTEST_SKIP() << "Wine opens a named mutex with every access whatever its descriptor says";
  }
  os::SetLastError(0);
  EXPECT_EQ(os::CreateMutexW(nullptr, 0, name.c_str()), nullptr);
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_ACCESS_DENIED));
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
