// The browser container's host object as the control meets it (its
// interfaces, the document host's answers), and the container around the
// system's real control: created from the host window's text, the event
// connection made and dropped, navigations passing through the sink first.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "os/browser.h"
#include "support/scratch.h"
#include "support/scripted_wizard.h"
#include "support/wine.h"
#include "wizard/browser_primitives.h"
#include "wizard/wizard.h"
// The platform headers last: they turn many of the seam's names into macros.
#include <exdisp.h>
#include <mshtmhst.h>
#include <olectl.h>

#include "os/win32/browser_objects.h"

// winuser.h's macro of that name would rename the seam's method.
#undef TranslateAccelerator

namespace vt {
namespace {

// Wine makes no window without an X display; the test command gives it a
// virtual one.
bool NoDisplay() {
  return test::RunningOnWine() && GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0;
}

// A hidden top-level window that is there for the length of a test.
class TestWindow {
 public:
  TestWindow()
      : window_(CreateWindowExW(0, L"STATIC", L"vt host test", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)) {}
  ~TestWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  HWND get() const { return window_; }

 private:
  HWND window_;
};

template <typename T>
T* Query(IUnknown* object, REFIID iid) {
  void* found = nullptr;
  return SUCCEEDED(object->QueryInterface(iid, &found)) ? static_cast<T*>(found) : nullptr;
}

class BrowserHostSite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (NoDisplay()) GTEST_SKIP() << "Wine has no X display to make windows on";
    window_ = std::make_unique<TestWindow>();
    ASSERT_NE(window_->get(), nullptr);
    site_ = os::win32::NewHostSite(window_->get());
    handler_ = Query<IDocHostUIHandler>(site_, IID_IDocHostUIHandler);
  }
  void TearDown() override {
    if (handler_ != nullptr) handler_->Release();
    if (site_ != nullptr) site_->Release();
  }

  std::unique_ptr<TestWindow> window_;
  IOleClientSite* site_ = nullptr;
  IDocHostUIHandler* handler_ = nullptr;
};

TEST_F(BrowserHostSite, OneObjectAnswersForEveryContainerInterface) {
  const struct {
    const IID* iid;
    const char* name;
    bool answered;
  } cases[] = {
      {&IID_IUnknown, "IUnknown", true},
      {&IID_IOleClientSite, "IOleClientSite", true},
      {&IID_IOleWindow, "IOleWindow", true},
      {&IID_IOleInPlaceSite, "IOleInPlaceSite", true},
      {&IID_IOleInPlaceUIWindow, "IOleInPlaceUIWindow", true},
      {&IID_IOleInPlaceFrame, "IOleInPlaceFrame", true},
      {&IID_IDocHostUIHandler, "IDocHostUIHandler", true},
      {&IID_IDispatch, "IDispatch", false},
      {&IID_IOleContainer, "IOleContainer", false},
      {&IID_IOleInPlaceActiveObject, "IOleInPlaceActiveObject", false},
  };
  IUnknown* identity = Query<IUnknown>(site_, IID_IUnknown);
  ASSERT_NE(identity, nullptr);
  for (const auto& c : cases) {
    IUnknown* object = Query<IUnknown>(site_, *c.iid);
    EXPECT_EQ(object != nullptr, c.answered) << c.name;
    if (object == nullptr) continue;
    // COM's rule: every interface of an object leads back to one IUnknown.
    IUnknown* back = Query<IUnknown>(object, IID_IUnknown);
    EXPECT_EQ(back, identity) << c.name;
    if (back != nullptr) back->Release();
    object->Release();
  }
  identity->Release();

  IOleInPlaceSite* inPlace = Query<IOleInPlaceSite>(site_, IID_IOleInPlaceSite);
  ASSERT_NE(inPlace, nullptr);
  HWND window = nullptr;
  EXPECT_EQ(inPlace->GetWindow(&window), S_OK);
  EXPECT_EQ(window, window_->get());
  inPlace->Release();
}

TEST_F(BrowserHostSite, TheDocumentGetsTheDialogAndDpiFlagsAndNoContextMenu) {
  ASSERT_NE(handler_, nullptr);
  DOCHOSTUIINFO info;
  std::memset(&info, 0xA5, sizeof info);
  info.cbSize = 0;
  info.pchHostCss = nullptr;
  info.pchHostNS = nullptr;
  EXPECT_EQ(handler_->GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.cbSize, sizeof(DOCHOSTUIINFO));
  // The dialog's look, and pages zoomed to the system's DPI, as the window
  // that holds them is sized.
  EXPECT_EQ(info.dwFlags, static_cast<DWORD>(DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_NO3DBORDER |
                                             DOCHOSTUIFLAG_DISABLE_OFFSCREEN | DOCHOSTUIFLAG_THEME |
                                             DOCHOSTUIFLAG_DPI_AWARE));
  EXPECT_EQ(info.dwDoubleClick, static_cast<DWORD>(DOCHOSTUIDBLCLK_DEFAULT));
  EXPECT_EQ(info.pchHostCss, nullptr);
  EXPECT_EQ(info.pchHostNS, nullptr);
  EXPECT_EQ(handler_->GetHostInfo(nullptr), E_POINTER);

  // S_OK tells the document that the host has dealt with the right-click:
  // no menu, whatever was clicked.
  POINT where{10, 10};
  for (DWORD menu : {CONTEXT_MENU_DEFAULT, CONTEXT_MENU_IMAGE, CONTEXT_MENU_CONTROL,
                     CONTEXT_MENU_TABLE, CONTEXT_MENU_TEXTSELECT, CONTEXT_MENU_ANCHOR}) {
    EXPECT_EQ(handler_->ShowContextMenu(menu, &where, nullptr, nullptr), S_OK) << menu;
  }

  // Keys are the control's: the host takes none of them for itself.
  MSG tab{window_->get(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_EQ(handler_->TranslateAcceleratorA(&tab, nullptr, 0), S_FALSE);
  // The pages get no object of the host's as window.external.
  IDispatch* external = reinterpret_cast<IDispatch*>(0x5A5A5A5A);
  handler_->GetExternal(&external);
  EXPECT_EQ(external, nullptr);
}

TEST(BrowserHostHistoryKeys, TheHostKeepsHistoryInputFromTheControl) {
  constexpr LPARAM kAlt = LPARAM{1} << 29;
  const struct {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool inTextField;
    bool kept;
  } cases[] = {
      {"Backspace on the page", WM_KEYDOWN, VK_BACK, 0x000E0001, false, true},
      {"Backspace in a text field", WM_KEYDOWN, VK_BACK, 0x000E0001, true, false},
      {"Backspace's release", WM_KEYUP, VK_BACK, static_cast<LPARAM>(0xC00E0001u), false, false},
      {"Alt+Left", WM_SYSKEYDOWN, VK_LEFT, 0x014B0001 | kAlt, false, true},
      {"Alt+Right", WM_SYSKEYDOWN, VK_RIGHT, 0x014D0001 | kAlt, true, true},
      {"Left", WM_KEYDOWN, VK_LEFT, 0x014B0001, false, false},
      {"F10 then Left, without Alt", WM_SYSKEYDOWN, VK_LEFT, 0x014B0001, false, false},
      {"browser Back key", WM_KEYDOWN, VK_BROWSER_BACK, 0x016A0001, true, true},
      {"browser Forward key", WM_KEYDOWN, VK_BROWSER_FORWARD, 0x01690001, false, true},
      {"Tab", WM_KEYDOWN, VK_TAB, 0x000F0001, false, false},
      {"Enter", WM_KEYDOWN, VK_RETURN, 0x001C0001, false, false},
      {"Alt+F4", WM_SYSKEYDOWN, VK_F4, 0x003E0001 | kAlt, false, false},
      {"mouse Back button down", WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), 0, false, true},
      {"mouse Back button up", WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), 0, false, true},
      {"mouse Forward button up", WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), 0, false, true},
      {"mouse Forward double click", WM_XBUTTONDBLCLK, MAKEWPARAM(0, XBUTTON2), 0, false, true},
      {"left button", WM_LBUTTONDOWN, MK_LBUTTON, 0, false, false},
  };
  for (const auto& c : cases) {
    const MSG message{nullptr, c.message, c.wParam, c.lParam, 0, {0, 0}};
    EXPECT_EQ(os::win32::IsHistoryInput(message, c.inTextField), c.kept) << c.name;
  }
}

// Lets the control run what it posted itself (it announces navigations from
// its own queued work) until done says so, for at most a few seconds.
template <typename Done>
bool PumpUntil(Done done) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > 5000) return false;
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
  }
  return true;
}

// Records the control's events for the real-control tests.
class RecordingEvents : public os::BrowserEvents {
 public:
  void BeforeNavigate2(os::LPCWSTR url, bool* cancel) override {
    before.emplace_back(url);
    *cancel = true;
  }
  void DocumentComplete(os::LPCWSTR url) override { complete.emplace_back(url); }
  std::vector<std::u16string> before;
  std::vector<std::u16string> complete;
};

// The host window class around the system's own control.
class RealBrowserControl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (NoDisplay()) GTEST_SKIP() << "Wine has no X display to make windows on";
    CoInitialize(nullptr);
    os::RegisterBrowserHostClass(reinterpret_cast<os::HINSTANCE>(GetModuleHandleW(nullptr)));
    host_ = CreateWindowExW(0, reinterpret_cast<const wchar_t*>(os::kBrowserHostClass),
                            L"about:blank", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, parent_.get(),
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    control_ = os::BrowserControlOf(reinterpret_cast<os::HWND>(host_));
  }
  void TearDown() override {
    if (host_ != nullptr) DestroyWindow(host_);
    if (!IsSkipped()) CoUninitialize();
  }

  TestWindow parent_;
  HWND host_ = nullptr;
  os::BrowserControl* control_ = nullptr;
};

TEST_F(RealBrowserControl, TheHostWindowCreatesTheControlAndItsEventsConnect) {
  ASSERT_NE(host_, nullptr);
  ASSERT_NE(control_, nullptr) << "the system's web-browser control was not created";
  EXPECT_EQ(os::BrowserHostError(reinterpret_cast<os::HWND>(host_)), S_OK);
  // Only windows of the host class have a control.
  EXPECT_EQ(os::BrowserControlOf(reinterpret_cast<os::HWND>(parent_.get())), nullptr);
  EXPECT_EQ(os::BrowserControlOf(nullptr), nullptr);
  EXPECT_EQ(os::BrowserHostError(reinterpret_cast<os::HWND>(parent_.get())), E_HANDLE);
  EXPECT_EQ(os::BrowserHostError(nullptr), E_HANDLE);

  RecordingEvents first;
  RecordingEvents second;
  os::DWORD firstCookie = 0;
  os::DWORD secondCookie = 0;
  EXPECT_EQ(control_->Advise(&first, &firstCookie), S_OK);
  EXPECT_EQ(control_->Advise(&second, &secondCookie), S_OK);
  EXPECT_NE(firstCookie, 0u);
  EXPECT_NE(firstCookie, secondCookie);

  // The control announces a navigation to every connected sink before it
  // loads anything; the sinks cancel it.
  const wchar_t target[] = L"res://c:\\nowhere\\setup.exe/__sys1";
  control_->Navigate(reinterpret_cast<os::LPCWSTR>(target));
  PumpUntil([&] { return !first.before.empty() && !second.before.empty(); });
  ASSERT_EQ(first.before.size(), 1u);
  EXPECT_EQ(first.before[0], std::u16string(reinterpret_cast<const char16_t*>(target)));
  EXPECT_EQ(second.before.size(), 1u);

  EXPECT_EQ(control_->Unadvise(secondCookie), S_OK);
  EXPECT_EQ(control_->Unadvise(secondCookie), CONNECT_E_NOCONNECTION);
  control_->Navigate(reinterpret_cast<os::LPCWSTR>(target));
  PumpUntil([&] { return first.before.size() == 2; });
  EXPECT_EQ(first.before.size(), 2u);
  EXPECT_EQ(second.before.size(), 1u);

  EXPECT_EQ(control_->Close(), S_OK);
  EXPECT_EQ(control_->Unadvise(firstCookie), S_OK);
  // The host window's own end lets go of the rest.
  EXPECT_TRUE(DestroyWindow(host_));
  host_ = nullptr;
}

TEST_F(RealBrowserControl, HistoryInputNeverReachesTheControl) {
  ASSERT_NE(control_, nullptr);
  RecordingEvents events;
  os::DWORD cookie = 0;
  ASSERT_EQ(control_->Advise(&events, &cookie), S_OK);
  // No text field has the focus on an empty page: each of these is answered
  // as consumed, and the control announces no navigation.
  constexpr LPARAM kAlt = LPARAM{1} << 29;
  const MSG kept[] = {
      {host_, WM_KEYDOWN, VK_BACK, 0x000E0001, 0, {0, 0}},
      {host_, WM_SYSKEYDOWN, VK_LEFT, 0x014B0001 | kAlt, 0, {0, 0}},
      {host_, WM_KEYDOWN, VK_BROWSER_FORWARD, 0x01690001, 0, {0, 0}},
      {host_, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), 0, 0, {0, 0}},
  };
  for (const MSG& message : kept) {
    EXPECT_EQ(control_->TranslateAccelerator(reinterpret_cast<const os::MSG*>(&message)), S_OK)
        << std::hex << message.message << " " << message.wParam;
  }
  const DWORD start = GetTickCount();
  PumpUntil([&] { return GetTickCount() - start > 500; });
  EXPECT_TRUE(events.before.empty());
  EXPECT_EQ(control_->Unadvise(cookie), S_OK);
}

TEST_F(RealBrowserControl, PageCommandsReachTheWizardThroughTheControl) {
  ASSERT_NE(control_, nullptr);
  test::Scratch scratch;
  test::ScriptedWizard wizard(InstallOutcome::Failure(7607));
  wizard.frame.browser = control_;
  os::DWORD cookie = 0;
  ASSERT_EQ(control_->Advise(&wizard, &cookie), S_OK);
  wizard.Options().systemSearch = false;
  wizard.Options().usageStats = true;
  wizard.Navigate(ResourceUrl(u"__sys1"));
  EXPECT_TRUE(PumpUntil([&] { return wizard.Options().systemSearch; }));
  wizard.Navigate(ResourceUrl(u"__stats0"));
  EXPECT_TRUE(PumpUntil([&] { return !wizard.Options().usageStats; }));
  // A failed install sends the control on to the error page.
  wizard.Navigate(ResourceUrl(u"__install"));
  EXPECT_TRUE(PumpUntil([&] { return wizard.script.installs == 1; }));
  EXPECT_EQ(wizard.script.installs, 1);
  EXPECT_EQ(control_->Unadvise(cookie), S_OK);
  wizard.frame.browser = nullptr;
}

// A thread of the multithreaded apartment cannot have OLE, so its host
// window cannot make the control: the window is there, empty, and says why.
TEST(BrowserHostWithoutOle, TheHostWindowStaysWithoutControlAndTellsWhy) {
  if (NoDisplay()) GTEST_SKIP() << "Wine has no X display to make windows on";
  os::RegisterBrowserHostClass(reinterpret_cast<os::HINSTANCE>(GetModuleHandleW(nullptr)));
  HRESULT error = S_OK;
  bool made = false;
  bool control = true;
  auto body = [&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
      TestWindow parent;
      HWND host = CreateWindowExW(0, reinterpret_cast<const wchar_t*>(os::kBrowserHostClass),
                                  L"about:blank", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300,
                                  parent.get(), nullptr, GetModuleHandleW(nullptr), nullptr);
      made = host != nullptr;
      control = os::BrowserControlOf(reinterpret_cast<os::HWND>(host)) != nullptr;
      error = os::BrowserHostError(reinterpret_cast<os::HWND>(host));
      if (host != nullptr) DestroyWindow(host);
    }
    CoUninitialize();
  };
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* argument) WINAPI -> DWORD {
        (*static_cast<decltype(body)*>(argument))();
        return 0;
      },
      &body, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  ASSERT_TRUE(made);
  EXPECT_FALSE(control);
  EXPECT_EQ(error, RPC_E_CHANGED_MODE);
}

}  // namespace
}  // namespace vt
