// The runtime's pieces that setup.exe supplies itself (src/os/win32/
// runtime_aborts.cpp), linked into these tests too: a static local is
// initialised once however many threads reach it together, its own
// initialisation coming back to it ends the process, and operator new gives
// memory or nothing.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>

// The platform headers last: they turn many of the seam's names into macros.
#include <windows.h>

namespace vt {
namespace {

LONG initialisations = 0;

int SlowToMake() {
  InterlockedIncrement(&initialisations);
  Sleep(100);  // long enough for every thread to arrive while it runs
  return 42;
}

const int* Shared() {
  static const int value = SlowToMake();
  return &value;
}

TEST(Win32Runtime, AStaticLocalIsMadeOnceForThreadsThatArriveTogether) {
  constexpr int kThreads = 8;
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(go, nullptr);
  struct Start {
    HANDLE go;
    const int* seen = nullptr;
  } starts[kThreads];
  HANDLE threads[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    starts[i].go = go;
    threads[i] = CreateThread(
        nullptr, 0,
        [](void* argument) WINAPI -> DWORD {
          auto* start = static_cast<Start*>(argument);
          WaitForSingleObject(start->go, INFINITE);
          start->seen = Shared();
          return 0;
        },
        &starts[i], 0, nullptr);
    ASSERT_NE(threads[i], nullptr);
  }
  SetEvent(go);
  WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
  for (int i = 0; i < kThreads; ++i) {
    CloseHandle(threads[i]);
    ASSERT_NE(starts[i].seen, nullptr);
    EXPECT_EQ(*starts[i].seen, 42);
    EXPECT_EQ(starts[i].seen, Shared());
  }
  CloseHandle(go);
  EXPECT_EQ(initialisations, 1);
}

int ComesBack(int depth);
int ComesBackOnce() {
  static const int value = ComesBack(1);
  return value;
}
int ComesBack(int depth) { return depth == 0 ? 0 : ComesBackOnce(); }

TEST(Win32RuntimeDeathTest, AStaticLocalWhoseMakingComesBackToItEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ComesBackOnce(), "");
}

TEST(Win32Runtime, OperatorNewGivesMemoryOrNothing) {
  int* one = new int(7);
  int* other = new int(8);
  EXPECT_NE(one, other);
  EXPECT_EQ(*one + *other, 15);
  delete one;
  delete other;
  // More than any process can have: nothing, without throwing.
  void* huge = ::operator new(static_cast<std::size_t>(-1) / 2, std::nothrow);
  EXPECT_EQ(huge, nullptr);
  // Zero bytes still give a pointer of their own.
  void* empty = ::operator new(0, std::nothrow);
  EXPECT_NE(empty, nullptr);
  ::operator delete(empty);
}

}  // namespace
}  // namespace vt
