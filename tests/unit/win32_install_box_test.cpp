// The install's warning of a wizard run on real windows: a custom button that
// cannot be written is told in a box with the warning icon and OK alone,
// owned by the window the request names. A thread of the test finds the box
// as a user would see it, looks at it and presses OK.
#include <gtest/gtest.h>

#include <string>

#include "base/string_ids.h"
#include "base/texts.h"
#include "install/custom_buttons.h"
#include "install/install_sequence.h"
#include "support/scratch.h"
#include "support/wine.h"
// The platform headers last: they turn many of the seam's names into macros.
#include <windows.h>

namespace vt {
namespace {

struct SeenBox {
  bool found = false;
  HWND owner = nullptr;
  bool warningIcon = false;
  bool okAlone = false;
};

bool Shown(HWND box, int id) {
  HWND item = GetDlgItem(box, id);
  return item != nullptr && IsWindowVisible(item);
}

// Waits up to 30 s for the shown box with this caption, notes what it is and
// presses its OK.
void AnswerBox(const std::wstring& caption, SeenBox* seen) {
  for (int i = 0; i < 300; ++i) {
    HWND box = FindWindowW(L"#32770", caption.c_str());
    if (box != nullptr && IsWindowVisible(box)) {
      seen->found = true;
      seen->owner = GetWindow(box, GW_OWNER);
      // IDI_EXCLAMATION, the icon of MB_ICONEXCLAMATION.
      const HICON warning = LoadIconW(nullptr, MAKEINTRESOURCEW(32515));
      // The icon's control: 0x14 on Windows, stc1 on Wine.
      for (int id : {0x14, 0x440}) {
        if (HWND icon = GetDlgItem(box, id)) {
          seen->warningIcon = seen->warningIcon || reinterpret_cast<HICON>(SendMessageW(
                                                       icon, STM_GETICON, 0, 0)) == warning;
        }
      }
      seen->okAlone = Shown(box, IDOK) && !Shown(box, IDCANCEL) && !Shown(box, IDYES) &&
                      !Shown(box, IDNO) && !Shown(box, IDRETRY);
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return;
    }
    Sleep(100);
  }
}

TEST(Win32InstallBox, AButtonThatCannotBeWrittenIsToldInABoxTheWindowOwns) {
  if (!test::RunningOnWine()) {
    GTEST_SKIP() << "installs the toolbar on the machine: only in Wine's throwaway prefix";
  }
  test::Scratch scratch;
  // A folder where the button's file belongs: the button cannot be written.
  ASSERT_TRUE(InstallCustomButtons());
  const Text button = CustomButtonPath(u"UNITBUTTON.XML");
  const auto* path = reinterpret_cast<const wchar_t*>(button.c_str());
  ASSERT_TRUE(DeleteFileW(path));
  ASSERT_TRUE(CreateDirectoryW(path, nullptr));

  HWND owner = CreateWindowExW(0, L"STATIC", L"install owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  const Text caption = LoadText(ids::kButtonsFailedCaption);
  SeenBox seen;
  struct Answer {
    std::wstring caption;
    SeenBox* seen;
  } answer{std::wstring(caption.begin(), caption.end()), &seen};
  HANDLE user = CreateThread(
      nullptr, 0,
      [](void* argument) WINAPI -> DWORD {
        auto* what = static_cast<Answer*>(argument);
        AnswerBox(what->caption, what->seen);
        return 0;
      },
      &answer, 0, nullptr);
  ASSERT_NE(user, nullptr);

  InstallRequest request;
  request.options.systemSearch = true;
  request.locale = u"en";
  request.owner = reinterpret_cast<os::HWND>(owner);
  const InstallOutcome outcome = Install(request);
  WaitForSingleObject(user, INFINITE);
  CloseHandle(user);

  EXPECT_TRUE(outcome.Succeeded()) << "text " << outcome.failureText;
  EXPECT_TRUE(seen.found) << "no box titled with text " << ids::kButtonsFailedCaption;
  EXPECT_EQ(seen.owner, owner);
  EXPECT_TRUE(seen.warningIcon);
  EXPECT_TRUE(seen.okAlone);
  DestroyWindow(owner);
  RemoveDirectoryW(path);
}

}  // namespace
}  // namespace vt
