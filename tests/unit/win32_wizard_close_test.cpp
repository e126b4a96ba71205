// The wizard window's two-phase close on real windows, with a control that
// writes down what is asked of it: the first WM_CLOSE hides the window and
// closes the control and nothing else; the posted second one saves the
// companion's flags, drops the events, destroys the host and then the
// window, whose end quits the loop with 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/windowing.h"
#include "support/fake_browser.h"
#include "support/scratch.h"
#include "support/scripted_wizard.h"
#include "support/wine.h"
#include "wizard/wizard.h"
// The platform headers last: they turn many of the seam's names into macros.
#include <windows.h>

namespace vt {
namespace {

std::vector<std::string>* journal = nullptr;
// The offer code the test's close is to save; one the machine does not hold
// yet, so that finding it proves the save.
os::LONG savedOffer = 0;

// The control, writing its calls into the journal; Unadvise also notes
// whether the companion's offer was already saved by then.
class JournalBrowser : public test::FakeBrowser {
 public:
  os::HRESULT Close() override {
    journal->push_back("control closed");
    return FakeBrowser::Close();
  }
  os::HRESULT Unadvise(os::DWORD cookie) override {
    journal->push_back(
        "unadvise " + std::to_string(cookie) +
        (CompanionJob::ReadOfferCode() == savedOffer ? " after the offer was saved" : ""));
    return FakeBrowser::Unadvise(cookie);
  }
};

// The wizard window's class, without its creation (which would make a
// real control): the test hands the window its host and control itself.
Wizard* current = nullptr;

LRESULT CALLBACK WizardProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) journal->push_back("wizard destroyed");
  if (current == nullptr || message == WM_CREATE || message == WM_NCCREATE) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return current->HandleMessage(message, wParam, lParam);
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) journal->push_back("host destroyed");
  return DefWindowProcW(window, message, wParam, lParam);
}

ATOM Register(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = name;
  return RegisterClassExW(&windowClass);
}

class WizardClose : public ::testing::Test {
 protected:
  void SetUp() override {
    // Wine makes no window without an X display; the test command gives it
    // a virtual one.
    if (test::RunningOnWine() && GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) {
      GTEST_SKIP() << "Wine has no X display to make windows on";
    }
    static const bool registered = Register(L"VtCloseTestWizard", WizardProc) != 0 &&
                                   Register(L"VtCloseTestHost", HostProc) != 0;
    ASSERT_TRUE(registered);
    journal = &journal_;
    savedOffer = CompanionJob::ReadOfferCode() == 5 ? 6 : 5;
    window_ = CreateWindowExW(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, L"VtCloseTestWizard", L"wizard",
                              WS_DLGFRAME, 0, 0, 700, 485, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    host_ = CreateWindowExW(0, L"VtCloseTestHost", L"about:blank", WS_CHILD | WS_VISIBLE, 0, 0, 10,
                            10, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(host_, nullptr);
    wizard_.frame.window = reinterpret_cast<os::HWND>(window_);
    wizard_.frame.hostWindow = reinterpret_cast<os::HWND>(host_);
    wizard_.frame.browser = &browser_;
    wizard_.frame.eventCookie = 7;
    wizard_.Companion().SetOfferCode(savedOffer);
    current = &wizard_;
  }
  void TearDown() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    // Leave no quit message behind for the next test.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    current = nullptr;
    journal = nullptr;
  }

  // Runs the thread's queue until the quit message; its code, or -1 when
  // the queue runs dry first.
  int RunUntilQuit() {
    MSG message;
    for (int i = 0; i < 1000; ++i) {
      if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return -1;
      if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
      if (message.message == WM_CLOSE) ++closesDispatched_;
      DispatchMessageW(&message);
    }
    return -1;
  }

  bool CloseQueuedFor(HWND window) {
    MSG message;
    return PeekMessageW(&message, window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) != 0;
  }

  test::Scratch scratch_;
  std::vector<std::string> journal_;
  JournalBrowser browser_;
  Wizard wizard_{test::RequestFor(u""), CompanionJob::Create()};
  HWND window_ = nullptr;
  HWND host_ = nullptr;
  int closesDispatched_ = 0;
};

TEST_F(WizardClose, FirstPhaseOnlyHidesAndClosesTheControlThenTheSecondEndsAll) {
  ShowWindow(window_, SW_SHOW);
  EXPECT_EQ(SendMessageW(window_, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(journal_, std::vector<std::string>{"control closed"});
  EXPECT_TRUE(wizard_.frame.closing);
  EXPECT_FALSE(IsWindowVisible(window_));
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_TRUE(IsWindow(host_));
  EXPECT_TRUE(CloseQueuedFor(window_));

  EXPECT_EQ(RunUntilQuit(), 1);
  EXPECT_EQ(journal_,
            (std::vector<std::string>{"control closed", "unadvise 7 after the offer was saved",
                                      "host destroyed", "wizard destroyed"}));
  EXPECT_EQ(wizard_.frame.eventCookie, 0u);
  EXPECT_EQ(wizard_.frame.browser, nullptr);
  EXPECT_EQ(wizard_.frame.hostWindow, nullptr);
  EXPECT_FALSE(IsWindow(host_));
  EXPECT_FALSE(IsWindow(window_));
}

TEST_F(WizardClose, ASecondCloseBeforeThePostedOneFinishesAtOnceAndTheQueuedOneIsDropped) {
  SendMessageW(window_, WM_CLOSE, 0, 0);
  SendMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_EQ(journal_,
            (std::vector<std::string>{"control closed", "unadvise 7 after the offer was saved",
                                      "host destroyed", "wizard destroyed"}));
  // The close that phase 1 posted went with its window.
  EXPECT_EQ(RunUntilQuit(), 1);
  EXPECT_EQ(closesDispatched_, 0);
  EXPECT_EQ(journal_.size(), 4u);
}

TEST_F(WizardClose, ThePagesCloseCommandTakesTheSameTwoPhases) {
  // WM_COMMAND 0xE141 is the close a page asks for.
  EXPECT_EQ(SendMessageW(window_, WM_COMMAND, 0xE141, 0), 0);
  EXPECT_TRUE(journal_.empty());
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_EQ(RunUntilQuit(), 1);
  EXPECT_EQ(closesDispatched_, 2);
  EXPECT_EQ(journal_.front(), "control closed");
  EXPECT_EQ(journal_.back(), "wizard destroyed");
}

}  // namespace
}  // namespace vt
