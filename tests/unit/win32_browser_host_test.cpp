// The browser container's host object as the control meets it (its
// interfaces, the document host's answers), and the container around the
// system's real control: created from the host window's text, the event
// connection made and dropped, navigations passing through the sink first.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os/browser.h"
#include "support/scratch.h"
#include "support/scripted_wizard.h"
#include "support/wine.h"
#include "wizard/browser_primitives.h"
#include "wizard/wizard.h"
// The platform headers last: they turn many of the seam's names into macros.
#include <exdisp.h>
#include <mshtmdid.h>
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
      {&IID_IDispatch, "IDispatch (the ambient properties)", true},
      {&IID_IOleCommandTarget, "IOleCommandTarget (script errors)", true},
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

// What the document may download and run: images and script, and no Java,
// ActiveX or behaviours; a script error is the host's, which lets the page
// run on without a box.
TEST_F(BrowserHostSite, TheDocumentRunsOnlyScriptAndItsErrorsAreTheHosts) {
  IDispatch* ambient = Query<IDispatch>(site_, IID_IDispatch);
  ASSERT_NE(ambient, nullptr);
  DISPPARAMS none{};
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(ambient->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, LOCALE_USER_DEFAULT,
                            DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr),
            S_OK);
  ASSERT_EQ(value.vt, VT_I4);
  const DWORD flags = static_cast<DWORD>(value.lVal);
  for (const auto& [flag, name] :
       {std::pair{DLCTL_NO_JAVA, "no Java"}, std::pair{DLCTL_NO_RUNACTIVEXCTLS, "no ActiveX run"},
        std::pair{DLCTL_NO_DLACTIVEXCTLS, "no ActiveX downloaded"},
        std::pair{DLCTL_NO_BEHAVIORS, "no behaviours"}, std::pair{DLCTL_DLIMAGES, "images"},
        std::pair{DLCTL_NO_CLIENTPULL, "no client pull"}}) {
    EXPECT_NE(flags & flag, 0u) << name;
  }
  // The pages are script: that must run, and they show as they are.
  for (const auto& [flag, name] :
       {std::pair{DLCTL_NO_SCRIPTS, "scripts"}, std::pair{DLCTL_DOWNLOADONLY, "display"},
        std::pair{DLCTL_FORCEOFFLINE, "online"}, std::pair{DLCTL_NO_FRAMEDOWNLOAD, "frames"}}) {
    EXPECT_EQ(flags & flag, 0u) << name;
  }
  // Other ambient properties keep the control's defaults.
  VariantClear(&value);
  EXPECT_EQ(ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, LOCALE_USER_DEFAULT,
                            DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  ambient->Release();

  IOleCommandTarget* commands = Query<IOleCommandTarget>(site_, IID_IOleCommandTarget);
  ASSERT_NE(commands, nullptr);
  constexpr GUID kDocHostCommands = {
      0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};
  VARIANT answer;
  VariantInit(&answer);
  EXPECT_EQ(commands->Exec(&kDocHostCommands, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, &answer), S_OK);
  EXPECT_EQ(answer.vt, VT_BOOL);
  EXPECT_EQ(answer.boolVal, VARIANT_TRUE) << "the page's scripts go on running";
  EXPECT_EQ(commands->Exec(&kDocHostCommands, OLECMDID_SHOWMESSAGE, 0, nullptr, nullptr),
            OLECMDERR_E_NOTSUPPORTED);
  EXPECT_EQ(commands->Exec(nullptr, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, nullptr),
            OLECMDERR_E_UNKNOWNGROUP);
  commands->Release();
}

// The keys with which the control would open, reload, print, find or zoom,
// and the ones it leaves alone (typing, moving, copying, the history keys'
// own table).
TEST(BrowserHostCommandKeys, TheHostKeepsCommandInputFromTheControl) {
  constexpr LPARAM kAlt = LPARAM{1} << 29;
  const struct {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool control;
    bool alt;
    bool kept;
  } cases[] = {
      {"Ctrl+O", WM_KEYDOWN, 'O', 0x00180001, true, false, true},
      {"Ctrl+L", WM_KEYDOWN, 'L', 0x00260001, true, false, true},
      {"Ctrl+N", WM_KEYDOWN, 'N', 0x00310001, true, false, true},
      {"Ctrl+Shift+N", WM_KEYDOWN, 'N', 0x00310001, true, false, true},
      {"Ctrl+T", WM_KEYDOWN, 'T', 0x00140001, true, false, true},
      {"Ctrl+P", WM_KEYDOWN, 'P', 0x00190001, true, false, true},
      {"Ctrl+S", WM_KEYDOWN, 'S', 0x001F0001, true, false, true},
      {"Ctrl+F", WM_KEYDOWN, 'F', 0x00210001, true, false, true},
      {"F3", WM_KEYDOWN, VK_F3, 0x003D0001, false, false, true},
      {"F5", WM_KEYDOWN, VK_F5, 0x003F0001, false, false, true},
      {"Ctrl+F5", WM_KEYDOWN, VK_F5, 0x003F0001, true, false, true},
      {"Ctrl+R", WM_KEYDOWN, 'R', 0x00130001, true, false, true},
      {"refresh key", WM_KEYDOWN, VK_BROWSER_REFRESH, 0x01670001, false, false, true},
      {"Ctrl+plus", WM_KEYDOWN, VK_OEM_PLUS, 0x000D0001, true, false, true},
      {"Ctrl+minus", WM_KEYDOWN, VK_OEM_MINUS, 0x000C0001, true, false, true},
      {"Ctrl+keypad plus", WM_KEYDOWN, VK_ADD, 0x004E0001, true, false, true},
      {"Ctrl+0", WM_KEYDOWN, '0', 0x000B0001, true, false, true},
      {"Ctrl+wheel", WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA), 0, true, false, true},
      {"F11", WM_KEYDOWN, VK_F11, 0x00570001, false, false, true},
      {"F12", WM_KEYDOWN, VK_F12, 0x00580001, false, false, true},
      {"Ctrl+E", WM_KEYDOWN, 'E', 0x00120001, true, false, true},
      {"Ctrl+H", WM_KEYDOWN, 'H', 0x00230001, true, false, true},
      {"Ctrl+I", WM_KEYDOWN, 'I', 0x00170001, true, false, true},
      {"Ctrl+D", WM_KEYDOWN, 'D', 0x00200001, true, false, true},
      {"Ctrl+W", WM_KEYDOWN, 'W', 0x00110001, true, false, true},
      {"Alt+Home", WM_SYSKEYDOWN, VK_HOME, 0x01470001 | kAlt, false, false, true},
      {"search key", WM_KEYDOWN, VK_BROWSER_SEARCH, 0x01650001, false, false, true},
      {"the letter O", WM_KEYDOWN, 'O', 0x00180001, false, false, false},
      {"Ctrl+O's release", WM_KEYUP, 'O', static_cast<LPARAM>(0xC0180001u), true, false, false},
      {"AltGr+O (Ctrl and Alt)", WM_KEYDOWN, 'O', 0x00180001, true, true, false},
      {"Alt+F4", WM_SYSKEYDOWN, VK_F4, 0x003E0001 | kAlt, false, false, false},
      {"Ctrl+C", WM_KEYDOWN, 'C', 0x002E0001, true, false, false},
      {"Ctrl+A", WM_KEYDOWN, 'A', 0x001E0001, true, false, false},
      {"Tab", WM_KEYDOWN, VK_TAB, 0x000F0001, false, false, false},
      {"Home", WM_KEYDOWN, VK_HOME, 0x01470001, false, false, false},
      {"the wheel alone", WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0, false, false, false},
      {"Backspace (the history table's)", WM_KEYDOWN, VK_BACK, 0x000E0001, false, false, false},
  };
  for (const auto& c : cases) {
    const MSG message{nullptr, c.message, c.wParam, c.lParam, 0, {0, 0}};
    EXPECT_EQ(os::win32::IsCommandInput(message, c.control, c.alt), c.kept) << c.name;
  }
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
  void NewWindow(os::LPCWSTR url) override { windows.emplace_back(url); }
  std::vector<std::u16string> before;
  std::vector<std::u16string> complete;
  std::vector<std::u16string> windows;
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

// With Ctrl held as the system records it for the thread, each command key
// is answered as consumed, and the control announces nothing.
TEST_F(RealBrowserControl, CommandKeysNeverReachTheControl) {
  ASSERT_NE(control_, nullptr);
  RecordingEvents events;
  os::DWORD cookie = 0;
  ASSERT_EQ(control_->Advise(&events, &cookie), S_OK);
  BYTE keys[256] = {};
  ASSERT_TRUE(GetKeyboardState(keys));
  BYTE held[256];
  std::memcpy(held, keys, sizeof held);
  held[VK_CONTROL] = held[VK_LCONTROL] = 0x80;
  ASSERT_TRUE(SetKeyboardState(held));
  const MSG kept[] = {
      {host_, WM_KEYDOWN, 'N', 0x00310001, 0, {0, 0}},
      {host_, WM_KEYDOWN, 'O', 0x00180001, 0, {0, 0}},
      {host_, WM_KEYDOWN, 'L', 0x00260001, 0, {0, 0}},
      {host_, WM_KEYDOWN, 'R', 0x00130001, 0, {0, 0}},
      {host_, WM_KEYDOWN, VK_F5, 0x003F0001, 0, {0, 0}},
      {host_, WM_KEYDOWN, 'P', 0x00190001, 0, {0, 0}},
      {host_, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA), 0, 0, {0, 0}},
  };
  std::vector<HRESULT> answers;
  for (const MSG& message : kept) {
    answers.push_back(control_->TranslateAccelerator(reinterpret_cast<const os::MSG*>(&message)));
  }
  SetKeyboardState(keys);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i], S_OK) << std::hex << kept[i].message << " " << kept[i].wParam;
  }
  const DWORD start = GetTickCount();
  PumpUntil([&] { return GetTickCount() - start > 500; });
  EXPECT_TRUE(events.before.empty());
  EXPECT_TRUE(events.windows.empty());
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
