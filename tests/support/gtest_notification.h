// GoogleTest's Notification stands on std::mutex and std::condition_variable,
// which the toolchain's win32 thread model lacks; this one, equal in what
// GoogleTest asks of it (one thread waits until another says go), stands on
// an atomic flag. Included first into GoogleTest and the tests of the
// windows build (tests/CMakeLists.txt).
#ifndef VANTOR_TESTS_SUPPORT_GTEST_NOTIFICATION_H
#define VANTOR_TESTS_SUPPORT_GTEST_NOTIFICATION_H
#ifdef __cplusplus

#include <atomic>
#include <thread>

namespace testing::internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  void Notify() { notified_.store(true); }
  void WaitForNotification() {
    while (!notified_.load()) std::this_thread::yield();
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace testing::internal

#define GTEST_HAS_NOTIFICATION_ 1

#endif
#endif
