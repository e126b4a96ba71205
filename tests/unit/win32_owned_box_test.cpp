// What the system's message box does with a close posted to its owner before
// it shows: its modal loop dispatches the close, the owner goes, and the box
// goes with it, unanswered. That is why the wizard's first page posts the
// closes of its checks only after both checks (and their boxes) are done, and
// why the stand-in's boxes go with their owners too.
#include <gtest/gtest.h>

// The platform headers last: they turn many of the seam's names into macros.
#include <windows.h>

namespace vt {
namespace {

constexpr wchar_t kCaption[] = L"owned box under test";

// Presses Yes on the box if it is still up after ten seconds, so that a box
// that outlives its owner fails the test instead of hanging it.
DWORD WINAPI Watchdog(void* pressed) {
  for (int i = 0; i < 100; ++i) {
    Sleep(100);
    if (HWND box = FindWindowW(L"#32770", kCaption)) {
      if (i >= 99) {
        *static_cast<bool*>(pressed) = true;
        PostMessageW(box, WM_COMMAND, IDYES, 0);
        return 0;
      }
    } else if (i > 0) {
      return 0;
    }
  }
  return 0;
}

TEST(Win32OwnedBox, AClosePostedToTheOwnerTakesTheBoxDownUnanswered) {
  HWND owner = CreateWindowExW(0, L"STATIC", L"box owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  ASSERT_TRUE(PostMessageW(owner, WM_CLOSE, 0, 0));
  bool pressed = false;
  HANDLE watchdog = CreateThread(nullptr, 0, Watchdog, &pressed, 0, nullptr);
  ASSERT_NE(watchdog, nullptr);

  const int answer = MessageBoxW(owner, L"Would you like us to turn this on?", kCaption,
                                 MB_YESNO | MB_ICONQUESTION);

  WaitForSingleObject(watchdog, INFINITE);
  CloseHandle(watchdog);
  EXPECT_FALSE(pressed) << "the box outlived its owner";
  EXPECT_FALSE(IsWindow(owner)) << "the close waited until the box was answered";
  // Neither Yes nor No: the answer of a box that went with its owner, as the
  // stand-in's boxes answer too.
  EXPECT_EQ(answer, 0);
  if (IsWindow(owner)) {
    DestroyWindow(owner);
  }
}

}  // namespace
}  // namespace vt
