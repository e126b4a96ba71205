// The stand-in's windows, message loop and browser control, over GTK and
// WebKitGTK. Tests that need a window are skipped without an X display; run
// them under xvfb-run.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os/browser.h"
#include "os/dialogs.h"
#include "os/files.h"
#include "os/resources.h"
#include "os/standin/desktop/gtk_windowing.h"
#include "os/standin/desktop/webkit_res_urls.h"
#include "os/windowing.h"
#include "support/scratch.h"
#include "support/text.h"

namespace {

using os::HWND;
using os::LPARAM;
using os::LRESULT;
using os::MSG;
using os::UINT;
using os::WPARAM;

using vt::test::Narrow;

// --- Without a display ----------------------------------------------------

TEST(StandinWindowingQueue, QuitComesAfterPostedMessagesAndFiltersPickByRange) {
  // Thread messages (no window) need no display.
  os::PostQuitMessage(3);
  ASSERT_TRUE(os::PostMessageW(nullptr, os::WM_USER + 1, 11, 12));
  ASSERT_TRUE(os::PostMessageW(nullptr, os::WM_USER + 5, 51, 52));

  MSG message{};
  // A range filter takes the later message first.
  ASSERT_EQ(os::GetMessageW(&message, nullptr, os::WM_USER + 5, os::WM_USER + 5), 1);
  EXPECT_EQ(message.message, os::WM_USER + 5);
  EXPECT_EQ(message.wParam, 51u);
  EXPECT_EQ(message.lParam, 52);
  // Posted after PostQuitMessage, still before WM_QUIT.
  ASSERT_EQ(os::GetMessageW(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.message, os::WM_USER + 1);
  EXPECT_EQ(message.hwnd, nullptr);
  ASSERT_EQ(os::GetMessageW(&message, nullptr, 0, 0), 0);
  EXPECT_EQ(message.message, os::WM_QUIT);
  EXPECT_EQ(message.wParam, 3u);
}

TEST(StandinWindowingQueue, BadHandlesAreRefused) {
  HWND bogus = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7777));
  os::SetLastError(0);
  EXPECT_FALSE(os::PostMessageW(bogus, os::WM_USER, 0, 0));
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_INVALID_WINDOW_HANDLE));
  MSG message{};
  EXPECT_EQ(os::GetMessageW(&message, bogus, 0, 0), -1);
  message.hwnd = bogus;
  EXPECT_EQ(os::DispatchMessageW(&message), 0);
  EXPECT_FALSE(os::IsWindow(bogus));
  EXPECT_FALSE(os::DestroyWindow(bogus));
}

struct UrlCase {
  std::u16string program;
  std::string engine;
};

TEST(StandinWindowingResUrls, EngineFormRoundTripsAndNamesTheResource) {
  const UrlCase cases[] = {
      {u"res://z:\\work\\main\\build\\linux\\setup/vtinstall.htm",
       "res:///z%3A%5Cwork%5Cmain%5Cbuild%5Clinux%5Csetup/vtinstall.htm"},
      // A command appended without a slash.
      {u"res://c:\\temp\\setup.exe__offer_install",
       "res:///c%3A%5Ctemp%5Csetup.exe__offer_install"},
      // Blanks, a percent sign and a non-ASCII letter are encoded; a fragment is kept.
      {u"res://c:\\program files\\100%\\s\u00e9tup.exe/a b.htm#top",
       "res:///c%3A%5Cprogram%20files%5C100%25%5Cs%C3%A9tup.exe/a%20b.htm#top"},
      // "#" in the module path is part of the path.
      {u"res://c:\\a#b\\setup.exe/page.htm?x#y", "res:///c%3A%5Ca%23b%5Csetup.exe/page.htm?x#y"},
      {u"about:blank", "about:blank"},
      {u"http://www.vantor.example/tb?r=1", "http://www.vantor.example/tb?r=1"},
  };
  for (const UrlCase& c : cases) {
    EXPECT_EQ(standin::EngineUrlOf(c.program), c.engine) << Narrow(c.program);
    EXPECT_EQ(standin::ProgramUrlOf(c.engine), c.program) << c.engine;
  }
  // What a page resolves next to itself comes back in the program's form.
  EXPECT_EQ(standin::ProgramUrlOf("res:///c%3A%5Ctemp%5Csetup.exe/__install"),
            u"res://c:\\temp\\setup.exe/__install");

  std::u16string module;
  std::u16string name;
  ASSERT_TRUE(standin::SplitResourcePath("/c%3A%5Ctemp%5Csetup.exe/title.gif", &module, &name));
  EXPECT_EQ(module, u"c:\\temp\\setup.exe");
  EXPECT_EQ(name, u"title.gif");
  // The program escapes "#", "%" and blanks in its path, and the engine's
  // form escapes that again.
  ASSERT_TRUE(
      standin::SplitResourcePath("/c%3A%5Ca%2523b%25257%2520x%5Csetup.exe/p.htm", &module, &name));
  EXPECT_EQ(Narrow(module), "c:\\a#b%7 x\\setup.exe");
  EXPECT_FALSE(standin::SplitResourcePath("/c%3A%5Ctemp%5Csetup.exe__offer", &module, &name));
  EXPECT_FALSE(standin::SplitResourcePath("/c%3A%5Ctemp%5Csetup.exe/", &module, &name));
}

TEST(StandinWindowingMetrics, TheMachinesWindowsVersionGivesItsDefaultLook) {
  struct {
    const char* version;
    int caption;
  } const cases[] = {
      {"5.0", 19},   // Windows 2000
      {"5.1", 26},   // XP, Luna
      {"5.2", 19},   // Server 2003, classic
      {"6.1", 22},   // 7
      {"10.0", 23},  // 10
  };
  for (const auto& c : cases) {
    vt::test::Scratch machine(std::string("[windows]\nversion = ") + c.version + "\n");
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CYCAPTION), c.caption) << c.version;
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CXDLGFRAME), 3) << c.version;
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CYDLGFRAME), 3) << c.version;
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CXBORDER), 1) << c.version;
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CYBORDER), 1) << c.version;
  }
  // The default machine plays XP.
  vt::test::Scratch machine;
  EXPECT_EQ(os::GetSystemMetrics(os::SM_CYCAPTION), 26);
  EXPECT_EQ(os::GetSystemMetrics(0x7777), 0);

  // A test may try another look, one value at a time; a bad value is left
  // out.
  ::setenv("VANTOR_METRICS", "SM_CYCAPTION=19,SM_CXDLGFRAME=4,SM_CYDLGFRAME=x", 1);
  EXPECT_EQ(os::GetSystemMetrics(os::SM_CYCAPTION), 19);
  EXPECT_EQ(os::GetSystemMetrics(os::SM_CXDLGFRAME), 4);
  EXPECT_EQ(os::GetSystemMetrics(os::SM_CYDLGFRAME), 3);
  ::unsetenv("VANTOR_METRICS");
  EXPECT_EQ(os::GetSystemMetrics(os::SM_CYCAPTION), 26);
}

TEST(StandinWindowingMetrics, TheMachinesDpiScalesTheCaptionAndTheIcons) {
  struct {
    const char* ini;  // [display] dpi
    int dpi;          // what the screen then answers
    int caption;      // XP's: 25 scaled, and the line below it
    int icon;
    int smallIcon;
  } const cases[] = {
      {"96", 96, 26, 32, 16},
      {"120", 120, 32, 40, 20},
      {"144", 144, 39, 48, 24},
      {"192", 192, 51, 64, 32},
      {"480", 480, 126, 160, 80},
      {"72", 96, 26, 32, 16},  // below 100 %: not a scale Windows offers
      {"481", 96, 26, 32, 16},
      {"1.5", 96, 26, 32, 16},
      {"", 96, 26, 32, 16},
  };
  for (const auto& c : cases) {
    vt::test::Scratch machine(std::string("[display]\ndpi = ") + c.ini + "\n");
    os::HDC screen = os::GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(os::GetDeviceCaps(screen, os::LOGPIXELSY), c.dpi) << c.ini;
    EXPECT_EQ(os::GetDeviceCaps(screen, os::LOGPIXELSX), c.dpi) << c.ini;
    EXPECT_EQ(os::ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(standin::ScreenDpi(), c.dpi) << c.ini;
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CYCAPTION), c.caption) << c.ini;
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CXICON), c.icon) << c.ini;
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CYICON), c.icon) << c.ini;
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CXSMICON), c.smallIcon) << c.ini;
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CYSMICON), c.smallIcon) << c.ini;
    // The frame and the border keep their pixels, as Wine's do.
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CXDLGFRAME), 3) << c.ini;
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CYBORDER), 1) << c.ini;
  }
  // Windows 10's caption at 150 %: 22 scaled to 33, and the line.
  vt::test::Scratch machine("[windows]\nversion = 10.0\n[display]\ndpi = 144\n");
  EXPECT_EQ(os::GetSystemMetrics(os::SM_CYCAPTION), 34);
  // A handle that is no device context tells nothing.
  EXPECT_EQ(os::GetDeviceCaps(reinterpret_cast<os::HDC>(std::uintptr_t{0x1234}), os::LOGPIXELSY),
            0);
  EXPECT_EQ(os::ReleaseDC(nullptr, reinterpret_cast<os::HDC>(std::uintptr_t{0x1234})), 0);
}

guint32 PixelAt(GdkPixbuf* pixbuf, int x, int y) {
  const guchar* p = gdk_pixbuf_get_pixels(pixbuf) +
                    static_cast<std::ptrdiff_t>(y) * gdk_pixbuf_get_rowstride(pixbuf) +
                    static_cast<std::ptrdiff_t>(x) * gdk_pixbuf_get_n_channels(pixbuf);
  return (static_cast<guint32>(p[0]) << 16) | (p[1] << 8) | p[2];
}

TEST(StandinWindowingIcons, TheSizeAskedForIsChosenOrScaled) {
  os::HINSTANCE self = os::GetModuleHandleW(nullptr);
  struct {
    int size;
    guint32 colour;  // of the image it comes from
  } const cases[] = {{16, 0xC03030}, {32, 0x3070C0}, {48, 0x3070C0}, {24, 0x3070C0}};
  for (const auto& c : cases) {
    os::HICON icon = os::LoadIconResource(self, os::MakeIntResource(9701), c.size, c.size);
    ASSERT_NE(icon, nullptr) << c.size;
    GdkPixbuf* pixbuf = standin::PixbufOfIcon(icon);
    ASSERT_NE(pixbuf, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), c.size);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), c.size);
    EXPECT_EQ(PixelAt(pixbuf, c.size / 2, c.size / 2), c.colour) << c.size;
    // The same icon again is the same handle.
    EXPECT_EQ(os::LoadIconResource(self, os::MakeIntResource(9701), c.size, c.size), icon);
  }
  os::SetLastError(0);
  EXPECT_EQ(os::LoadIconResource(self, os::MakeIntResource(9702), 32, 32), nullptr);
  EXPECT_NE(os::GetLastError(), 0u);
}

// --- Windows ---------------------------------------------------------------

constexpr UINT kTick = os::WM_USER + 100;
constexpr UINT kKillFocus = 0x0008;

struct Seen {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// What the recording class's windows receive (ticks left out), and what a
// test wants done on a message; unhandled messages go to DefWindowProcW.
std::vector<Seen> seen;
std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> onMessage;

LRESULT OS_CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kTick) seen.push_back({window, message, wParam, lParam});
  LRESULT result = 0;
  if (onMessage && onMessage(window, message, wParam, lParam, &result)) return result;
  return os::DefWindowProcW(window, message, wParam, lParam);
}

constexpr const char16_t* kRecordingClass = u"StandinWindowingRecorder";

std::vector<UINT> MessagesOf(HWND window, std::initializer_list<UINT> wanted) {
  std::vector<UINT> out;
  for (const Seen& s : seen) {
    if (s.window == window && std::find(wanted.begin(), wanted.end(), s.message) != wanted.end()) {
      out.push_back(s.message);
    }
  }
  return out;
}

class StandinWindowingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!standin::EnsureGtk()) GTEST_SKIP() << "no X display";
    static const bool registered = [] {
      os::WNDCLASSEXW windowClass{};
      windowClass.cbSize = sizeof windowClass;
      windowClass.lpfnWndProc = RecordingProc;
      windowClass.lpszClassName = kRecordingClass;
      windowClass.hIcon = os::LoadIconResource(nullptr, os::MakeIntResource(9701), 32, 32);
      windowClass.hIconSm = os::LoadIconResource(nullptr, os::MakeIntResource(9701), 16, 16);
      return os::RegisterClassExW(&windowClass) != 0;
    }();
    ASSERT_TRUE(registered);
    seen.clear();
    onMessage = nullptr;
  }

  void TearDown() override {
    onMessage = nullptr;
    for (HWND window : created_) {
      if (os::IsWindow(window)) os::DestroyWindow(window);
    }
  }

  HWND TopLevel(int x = 0, int y = 0, int width = 700, int height = 485,
                const char16_t* title = u"Unit") {
    HWND window = os::CreateWindowExW(0, kRecordingClass, title, os::WS_DLGFRAME, x, y, width,
                                      height, nullptr, nullptr, nullptr, nullptr);
    if (window != nullptr) created_.push_back(window);
    return window;
  }

  // Runs the thread's message loop until done() holds or the time is up. A
  // GLib timer posts ticks to the window so that the loop wakes to look.
  bool PumpUntil(HWND window, const std::function<bool()>& done, int milliseconds = 15000) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    const guint timer = g_timeout_add(
        20,
        [](gpointer target) -> gboolean {
          os::PostMessageW(static_cast<HWND>(target), kTick, 0, 0);
          return G_SOURCE_CONTINUE;
        },
        window);
    MSG message{};
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (os::GetMessageW(&message, nullptr, 0, 0) <= 0) break;
      os::TranslateMessage(&message);
      os::DispatchMessageW(&message);
    }
    g_source_remove(timer);
    return done();
  }

  void PumpFor(HWND window, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    PumpUntil(
        window, [&] { return std::chrono::steady_clock::now() >= end; }, milliseconds + 1000);
  }

  std::vector<HWND> created_;
};

TEST_F(StandinWindowingTest, CreationAndDestructionSendTheirMessagesInOrder) {
  int createParam = 0;
  HWND child = nullptr;
  bool makingChild = false;
  onMessage = [&](HWND window, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
    if (message == os::WM_CREATE && !makingChild) {
      makingChild = true;
      const auto* create = reinterpret_cast<const os::CREATESTRUCTW*>(lParam);
      EXPECT_EQ(create->lpCreateParams, &createParam);
      EXPECT_EQ(create->x, 10);
      EXPECT_EQ(create->y, 20);
      EXPECT_EQ(create->cx, 700);
      EXPECT_EQ(create->cy, 485);
      EXPECT_EQ(std::u16string(create->lpszName), u"Wizard title");
      EXPECT_EQ(create->style, static_cast<os::LONG>(os::WS_DLGFRAME));
      child = os::CreateWindowExW(0, kRecordingClass, u"", os::WS_CHILD | os::WS_VISIBLE, 5, 6, 50,
                                  40, window, nullptr, nullptr, nullptr);
    }
    return false;
  };
  HWND top = os::CreateWindowExW(0, kRecordingClass, u"Wizard title", os::WS_DLGFRAME, 10, 20, 700,
                                 485, nullptr, nullptr, nullptr, &createParam);
  ASSERT_NE(top, nullptr);
  created_.push_back(top);
  ASSERT_NE(child, nullptr);

  const std::vector<std::pair<HWND, UINT>> expected = {
      {top, os::WM_NCCREATE}, {top, os::WM_CREATE}, {child, os::WM_NCCREATE},
      {child, os::WM_CREATE}, {child, os::WM_SIZE}, {top, os::WM_SIZE},
  };
  std::vector<std::pair<HWND, UINT>> got;
  got.reserve(seen.size());
  for (const Seen& s : seen) got.emplace_back(s.window, s.message);
  EXPECT_EQ(got, expected);
  // The frame's metrics: caption and dialog frame.
  const int frameX = os::GetSystemMetrics(os::SM_CXDLGFRAME);
  const int frameY = os::GetSystemMetrics(os::SM_CYDLGFRAME);
  const int caption = os::GetSystemMetrics(os::SM_CYCAPTION);
  EXPECT_EQ(seen[4].lParam, (40 << 16) | 50);
  EXPECT_EQ(seen[5].lParam, ((485 - caption - 2 * frameY) << 16) | (700 - 2 * frameX));

  // Created hidden; a fixed-size window without a close button.
  GtkWindow* gtkWindow = GTK_WINDOW(gtk_widget_get_toplevel(standin::ClientAreaOf(top)));
  EXPECT_FALSE(os::IsWindowVisible(top));
  EXPECT_FALSE(os::IsWindowVisible(child));
  EXPECT_STREQ(gtk_window_get_title(gtkWindow), "Wizard title");
  EXPECT_FALSE(gtk_window_get_resizable(gtkWindow));
  EXPECT_FALSE(gtk_window_get_deletable(gtkWindow));
  GList* icons = gtk_window_get_icon_list(gtkWindow);
  EXPECT_EQ(g_list_length(icons), 2u);
  g_list_free(icons);
  os::RECT rect{};
  ASSERT_TRUE(os::GetWindowRect(child, &rect));
  EXPECT_EQ(rect.left, 10 + frameX + 5);
  EXPECT_EQ(rect.top, 20 + frameY + caption + 6);
  EXPECT_EQ(rect.right, rect.left + 50);
  EXPECT_EQ(rect.bottom, rect.top + 40);

  // A message still queued for a window that goes is dropped with it.
  ASSERT_TRUE(os::PostMessageW(top, os::WM_USER + 3, 0, 0));
  seen.clear();
  ASSERT_TRUE(os::DestroyWindow(top));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].window, top);
  EXPECT_EQ(seen[0].message, os::WM_DESTROY);
  EXPECT_EQ(seen[1].window, child);
  EXPECT_EQ(seen[1].message, os::WM_DESTROY);
  EXPECT_FALSE(os::IsWindow(top));
  EXPECT_FALSE(os::IsWindow(child));
  os::SetLastError(0);
  EXPECT_FALSE(os::PostMessageW(top, os::WM_USER, 0, 0));
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(StandinWindowingTest, FailedCreationLeavesNoWindow) {
  onMessage = [](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message != os::WM_CREATE) return false;
    *result = -1;
    return true;
  };
  os::SetLastError(0);
  EXPECT_EQ(TopLevel(), nullptr);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].message, os::WM_CREATE);
  EXPECT_EQ(seen[2].message, os::WM_DESTROY);
  HWND refused = seen[0].window;
  EXPECT_FALSE(os::IsWindow(refused));

  onMessage = nullptr;
  struct {
    const char16_t* className;
    os::DWORD style;
    os::DWORD error;
  } const cases[] = {{u"NoSuchClass", os::WS_DLGFRAME, 1407},
                     {kRecordingClass, os::WS_CHILD, 1406}};
  for (const auto& c : cases) {
    os::SetLastError(0);
    EXPECT_EQ(os::CreateWindowExW(0, c.className, u"", c.style, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr),
              nullptr);
    EXPECT_EQ(os::GetLastError(), c.error);
  }
}

TEST_F(StandinWindowingTest, PostsFromAnotherThreadArriveInOrderAndQuitEndsTheLoop) {
  HWND window = TopLevel();
  ASSERT_NE(window, nullptr);
  constexpr int kCount = 300;
  onMessage = [](HWND, UINT message, WPARAM, LPARAM, LRESULT*) {
    if (message == os::WM_USER + 2) os::PostQuitMessage(42);
    return false;
  };
  std::thread poster([window] {
    for (int i = 0; i < kCount; ++i) {
      os::PostMessageW(window, os::WM_USER + 1, static_cast<WPARAM>(i), -i);
      if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    os::PostMessageW(window, os::WM_USER + 2, 0, 0);
  });
  MSG message{};
  int result = 0;
  while ((result = os::GetMessageW(&message, nullptr, 0, 0)) > 0) {
    EXPECT_FALSE(os::TranslateMessage(&message));
    os::DispatchMessageW(&message);
  }
  poster.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(message.message, os::WM_QUIT);
  EXPECT_EQ(message.wParam, 42u);
  std::vector<WPARAM> order;
  for (const Seen& s : seen) {
    if (s.message == os::WM_USER + 1) {
      EXPECT_EQ(s.window, window);
      EXPECT_EQ(s.lParam, -static_cast<LPARAM>(s.wParam));
      order.push_back(s.wParam);
    }
  }
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kCount));
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(order.back(), static_cast<WPARAM>(kCount - 1));
}

TEST_F(StandinWindowingTest, DispatchReturnsTheHandlersResultAndDefaultCloseDestroys) {
  HWND window = TopLevel();
  ASSERT_NE(window, nullptr);
  onMessage = [](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message != os::WM_USER + 7) return false;
    *result = 1234;
    return true;
  };
  const MSG direct{window, os::WM_USER + 7, 1, 2, 0, {}};
  EXPECT_EQ(os::DispatchMessageW(&direct), 1234);

  ASSERT_TRUE(os::PostMessageW(window, os::WM_CLOSE, 0, 0));
  EXPECT_TRUE(PumpUntil(window, [&] { return !os::IsWindow(window); }));
  EXPECT_EQ(MessagesOf(window, {os::WM_CLOSE, os::WM_DESTROY}),
            (std::vector<UINT>{os::WM_CLOSE, os::WM_DESTROY}));
}

// A modal loop (a message box's) run from a handler still delivers what is
// posted to the windows, but keeps thread messages for the real loop.
TEST_F(StandinWindowingTest, ModalLoopsDispatchPostedWindowMessages) {
  HWND window = TopLevel();
  ASSERT_NE(window, nullptr);
  bool handledInside = false;
  onMessage = [&](HWND self, UINT message, WPARAM, LPARAM, LRESULT*) {
    if (message == os::WM_USER + 10) {
      os::PostMessageW(nullptr, os::WM_USER + 12, 0, 0);
      os::PostMessageW(self, os::WM_USER + 11, 0, 0);
      GMainLoop* modal = g_main_loop_new(nullptr, FALSE);
      const guint timeout = g_timeout_add(
          5000,
          [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          modal);
      onMessage = [&, modal](HWND, UINT inner, WPARAM, LPARAM, LRESULT*) {
        if (inner == os::WM_USER + 11) {
          handledInside = true;
          g_main_loop_quit(modal);
        }
        return false;
      };
      g_main_loop_run(modal);
      g_source_remove(timeout);
      g_main_loop_unref(modal);
      onMessage = nullptr;
    }
    return false;
  };
  ASSERT_TRUE(os::PostMessageW(window, os::WM_USER + 10, 0, 0));
  MSG message{};
  ASSERT_EQ(os::GetMessageW(&message, window, 0, 0), 1);
  os::DispatchMessageW(&message);
  EXPECT_TRUE(handledInside);
  // Still queued.
  ASSERT_EQ(os::GetMessageW(&message, nullptr, os::WM_USER + 12, os::WM_USER + 12), 1);
  EXPECT_EQ(message.hwnd, nullptr);
}

TEST_F(StandinWindowingTest, CentringOnTheWorkAreaMovesTheRealWindow) {
  os::RECT area{};
  ASSERT_TRUE(os::SystemParametersInfoW(os::SPI_GETWORKAREA, 0, &area, 0));
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle workarea{};
  gdk_monitor_get_workarea(monitor, &workarea);
  EXPECT_EQ(area.left, workarea.x);
  EXPECT_EQ(area.top, workarea.y);
  EXPECT_EQ(area.right, workarea.x + workarea.width);
  EXPECT_EQ(area.bottom, workarea.y + workarea.height);

  // A window smaller than the area, so that centring does not clamp.
  HWND window = TopLevel(0, 0, 300, 200);
  ASSERT_NE(window, nullptr);
  const int left = (area.left + area.right) / 2 - 150;
  const int top = (area.top + area.bottom) / 2 - 100;
  seen.clear();
  ASSERT_TRUE(os::SetWindowPos(window, nullptr, left, top, 0, 0,
                               os::SWP_NOSIZE | os::SWP_NOZORDER | os::SWP_NOACTIVATE));
  EXPECT_TRUE(MessagesOf(window, {os::WM_SIZE}).empty());
  os::RECT rect{};
  ASSERT_TRUE(os::GetWindowRect(window, &rect));
  EXPECT_EQ(rect.left, left);
  EXPECT_EQ(rect.top, top);
  EXPECT_EQ(rect.right, left + 300);
  EXPECT_EQ(rect.bottom, top + 200);

  EXPECT_FALSE(os::ShowWindow(window, os::SW_SHOW));
  EXPECT_TRUE(os::IsWindowVisible(window));
  GtkWidget* gtkWindow = gtk_widget_get_toplevel(standin::ClientAreaOf(window));
  int x = -1;
  int y = -1;
  EXPECT_TRUE(PumpUntil(window,
                        [&] {
                          GdkWindow* gdkWindow = gtk_widget_get_window(gtkWindow);
                          if (gdkWindow == nullptr || !gdk_window_is_viewable(gdkWindow))
                            return false;
                          gdk_window_get_root_origin(gdkWindow, &x, &y);
                          return x == left && y == top;
                        }))
      << "at " << x << "," << y << " instead of " << left << "," << top;

  // A new outer size resizes the client area within the frame and reports
  // it.
  ASSERT_TRUE(os::SetWindowPos(window, nullptr, 0, 0, 320, 210,
                               os::SWP_NOMOVE | os::SWP_NOZORDER | os::SWP_NOACTIVATE));
  ASSERT_EQ(MessagesOf(window, {os::WM_SIZE}).size(), 1u);
  const int clientWidth = 320 - 2 * os::GetSystemMetrics(os::SM_CXDLGFRAME);
  const int clientHeight =
      210 - 2 * os::GetSystemMetrics(os::SM_CYDLGFRAME) - os::GetSystemMetrics(os::SM_CYCAPTION);
  EXPECT_EQ(seen.back().lParam, (clientHeight << 16) | clientWidth);
  ASSERT_TRUE(os::GetWindowRect(window, &rect));
  EXPECT_EQ(rect.right - rect.left, 320);
  EXPECT_EQ(rect.bottom - rect.top, 210);
  ASSERT_TRUE(os::GetClientRect(window, &rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, clientWidth);
  EXPECT_EQ(rect.bottom, clientHeight);
  EXPECT_TRUE(PumpUntil(window, [&] {
    return gtk_widget_get_allocated_width(gtkWindow) == clientWidth &&
           gtk_widget_get_allocated_height(gtkWindow) == clientHeight;
  }));

  EXPECT_TRUE(os::ShowWindow(window, os::SW_HIDE));
  EXPECT_FALSE(os::IsWindowVisible(window));
  EXPECT_FALSE(gtk_widget_get_visible(gtkWindow));
}

TEST_F(StandinWindowingTest, TheWizardsOuterSizeLeavesXpsClientArea) {
  // 700 x 485 outside on XP in its Luna look: 3-pixel frames and a 26-pixel
  // caption.
  vt::test::Scratch machine;
  HWND window = TopLevel(40, 30, 700, 485);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(MessagesOf(window, {os::WM_SIZE}).size(), 1u);
  EXPECT_EQ(seen.back().lParam, (453 << 16) | 694);
  os::RECT rect{};
  ASSERT_TRUE(os::GetWindowRect(window, &rect));
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 30);
  EXPECT_EQ(rect.right, 740);
  EXPECT_EQ(rect.bottom, 515);
  ASSERT_TRUE(os::GetClientRect(window, &rect));
  EXPECT_EQ(rect.right, 694);
  EXPECT_EQ(rect.bottom, 453);
  os::ShowWindow(window, os::SW_SHOW);
  GtkWidget* client = standin::ClientAreaOf(window);
  EXPECT_TRUE(PumpUntil(window, [&] {
    return gtk_widget_get_allocated_width(client) == 694 &&
           gtk_widget_get_allocated_height(client) == 453;
  }));
}

TEST_F(StandinWindowingTest, FocusGoesToTheShownWindowAndOnToAChild) {
  HWND child = nullptr;
  onMessage = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT*) {
    // The wizard's way: the frame hands the focus to its child.
    if (message == os::WM_SETFOCUS && window != child && child != nullptr) os::SetFocus(child);
    return false;
  };
  HWND window = TopLevel(0, 0, 200, 100);
  ASSERT_NE(window, nullptr);
  child = os::CreateWindowExW(0, kRecordingClass, u"", os::WS_CHILD | os::WS_VISIBLE, 0, 0, 200,
                              100, window, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  os::ShowWindow(window, os::SW_SHOWNORMAL);
  EXPECT_TRUE(PumpUntil(window, [&] { return !MessagesOf(child, {os::WM_SETFOCUS}).empty(); }));
  EXPECT_EQ(MessagesOf(window, {os::WM_SETFOCUS, kKillFocus}),
            (std::vector<UINT>{os::WM_SETFOCUS, kKillFocus}));

  // SetFocus answers the window that had it.
  onMessage = nullptr;
  EXPECT_EQ(os::SetFocus(window), child);
  EXPECT_EQ(os::SetFocus(nullptr), window);
  EXPECT_EQ(os::SetFocus(nullptr), nullptr);
}

TEST_F(StandinWindowingTest, UserDataAndCursor) {
  HWND window = TopLevel(0, 0, 100, 100);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(os::SetWindowLongPtrW(window, os::GWLP_USERDATA, 77), 0);
  EXPECT_EQ(os::SetWindowLongPtrW(window, os::GWLP_USERDATA, 78), 77);
  EXPECT_EQ(os::GetWindowLongPtrW(window, os::GWLP_USERDATA), 78);
  os::SetLastError(0);
  EXPECT_EQ(os::GetWindowLongPtrW(window, -4), 0);
  EXPECT_EQ(os::GetLastError(), 1413u);

  os::HCURSOR wait = os::LoadCursorW(nullptr, os::IDC_WAIT);
  os::HCURSOR arrow = os::LoadCursorW(nullptr, os::IDC_ARROW);
  ASSERT_NE(wait, nullptr);
  ASSERT_NE(arrow, nullptr);
  EXPECT_NE(wait, arrow);
  EXPECT_EQ(os::LoadCursorW(nullptr, os::IDC_WAIT), wait);

  os::ShowWindow(window, os::SW_SHOW);
  GtkWidget* gtkWindow = gtk_widget_get_toplevel(standin::ClientAreaOf(window));
  ASSERT_TRUE(PumpUntil(window, [&] { return gtk_widget_get_window(gtkWindow) != nullptr; }));
  GdkWindow* gdkWindow = gtk_widget_get_window(gtkWindow);
  os::HCURSOR before = os::SetCursor(wait);
  GdkCursor* waiting = gdk_window_get_cursor(gdkWindow);
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(os::SetCursor(arrow), wait);
  GdkCursor* pointing = gdk_window_get_cursor(gdkWindow);
  EXPECT_NE(pointing, nullptr);
  EXPECT_NE(pointing, waiting);
  EXPECT_EQ(os::SetCursor(nullptr), arrow);
  EXPECT_EQ(gdk_window_get_cursor(gdkWindow), nullptr);
  os::SetCursor(before);
}

// --- Message boxes with an owner -------------------------------------------

// The message box on screen, if there is one.
GtkWindow* ShownBox() {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_WINDOW(item->data);
    }
  }
  g_list_free(windows);
  return found;
}

// Runs check on the box once it shows, then answers it with response (none:
// leaves it); answers it with Cancel after a few seconds in any case, so
// that a box that stays cannot hang the test.
class BoxWatcher {
 public:
  BoxWatcher(std::function<void(GtkWindow*)> check, int response)
      : check_(std::move(check)), response_(response) {
    poll_ = g_timeout_add(50, &BoxWatcher::Poll, this);
    limit_ = g_timeout_add(5000, &BoxWatcher::Limit, this);
  }
  ~BoxWatcher() {
    if (poll_ != 0) g_source_remove(poll_);
    g_source_remove(limit_);
  }
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;
  bool checked = false;
  bool timedOut = false;

 private:
  static gboolean Poll(gpointer self) {
    auto* watcher = static_cast<BoxWatcher*>(self);
    GtkWindow* box = ShownBox();
    if (box == nullptr) return G_SOURCE_CONTINUE;
    watcher->check_(box);
    watcher->checked = true;
    watcher->poll_ = 0;
    if (watcher->response_ != 0) gtk_dialog_response(GTK_DIALOG(box), watcher->response_);
    return G_SOURCE_REMOVE;
  }
  static gboolean Limit(gpointer self) {
    if (GtkWindow* box = ShownBox()) {
      static_cast<BoxWatcher*>(self)->timedOut = true;
      gtk_dialog_response(GTK_DIALOG(box), os::IDCANCEL);
    }
    return G_SOURCE_CONTINUE;
  }

  std::function<void(GtkWindow*)> check_;
  int response_;
  guint poll_ = 0;
  guint limit_ = 0;
};

TEST_F(StandinWindowingTest, ABoxIsModalForItsOwnersTopLevelWindow) {
  HWND owner = TopLevel(0, 0, 300, 200);
  ASSERT_NE(owner, nullptr);
  HWND child = os::CreateWindowExW(0, kRecordingClass, u"", os::WS_CHILD | os::WS_VISIBLE, 0, 0,
                                   100, 100, owner, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  os::ShowWindow(owner, os::SW_SHOW);
  GtkWidget* ownerWindow = gtk_widget_get_toplevel(standin::ClientAreaOf(owner));
  ASSERT_TRUE(PumpUntil(owner, [&] { return gtk_widget_get_mapped(ownerWindow); }));

  // A child window as owner stands for its top-level window.
  BoxWatcher watcher(
      [&](GtkWindow* box) {
        EXPECT_EQ(gtk_window_get_transient_for(box), GTK_WINDOW(ownerWindow));
        EXPECT_TRUE(gtk_window_get_modal(box));
        EXPECT_FALSE(gtk_widget_get_sensitive(ownerWindow)) << "the owner takes input";
      },
      os::IDNO);
  EXPECT_EQ(os::MessageBoxW(child, u"Go on?", u"Owned", os::MB_YESNO | os::MB_ICONQUESTION),
            os::IDNO);
  EXPECT_TRUE(watcher.checked);
  EXPECT_FALSE(watcher.timedOut);
  EXPECT_TRUE(gtk_widget_get_sensitive(ownerWindow));
  EXPECT_TRUE(os::IsWindow(owner));
}

TEST_F(StandinWindowingTest, ABoxGoesUnansweredWithItsOwner) {
  // A close that waited in the queue runs inside the box's loop, as the
  // system's boxes dispatch posted messages; the owner's end takes the box
  // down with it, and the box answers 0.
  HWND owner = TopLevel(0, 0, 300, 200);
  ASSERT_NE(owner, nullptr);
  os::ShowWindow(owner, os::SW_SHOW);
  GtkWidget* ownerWindow = gtk_widget_get_toplevel(standin::ClientAreaOf(owner));
  ASSERT_TRUE(PumpUntil(owner, [&] { return gtk_widget_get_mapped(ownerWindow); }));
  bool boxUpAtClose = false;
  onMessage = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT*) {
    if (message == os::WM_CLOSE) boxUpAtClose = ShownBox() != nullptr;
    return false;  // DefWindowProcW destroys the window
  };
  BoxWatcher watcher([](GtkWindow*) {}, 0);
  ASSERT_TRUE(os::PostMessageW(owner, os::WM_CLOSE, 0, 0));
  EXPECT_EQ(os::MessageBoxW(owner, u"Go on?", u"Owned", os::MB_YESNO | os::MB_ICONQUESTION), 0);
  EXPECT_TRUE(boxUpAtClose);
  EXPECT_FALSE(watcher.timedOut) << "the box stayed after its owner went";
  EXPECT_FALSE(os::IsWindow(owner));
  EXPECT_EQ(ShownBox(), nullptr);
}

// --- The browser control ------------------------------------------------------

std::u16string ResourceUrl(const std::u16string& suffix) {
  char16_t path[os::MAX_PATH] = {};
  os::GetModuleFileNameW(nullptr, path, os::MAX_PATH);
  std::u16string url = u"res://";
  for (const char16_t* p = path; *p != 0; ++p) {
    url.push_back(*p >= u'A' && *p <= u'Z' ? static_cast<char16_t>(*p - u'A' + u'a') : *p);
  }
  return url + suffix;
}

struct Event {
  char kind;  // 'B' BeforeNavigate2, 'D' DocumentComplete, 'N' NewWindow
  std::u16string url;
  bool operator==(const Event&) const = default;
};

void PrintTo(const Event& event, std::ostream* out) {
  *out << event.kind << " " << Narrow(event.url);
}

class Sink : public os::BrowserEvents {
 public:
  void BeforeNavigate2(os::LPCWSTR url, bool* cancel) override {
    events.push_back({'B', url});
    // Command words, as the wizard's pages use them, never load.
    if (std::u16string(url).find(u"/__") != std::u16string::npos) *cancel = true;
    if (cancelAlso && std::u16string(url).find(cancelAlso) != std::u16string::npos) *cancel = true;
  }
  void DocumentComplete(os::LPCWSTR url) override { events.push_back({'D', url}); }
  void NewWindow(os::LPCWSTR url) override { events.push_back({'N', url}); }

  bool Has(char kind, const std::u16string& url) const {
    return std::find(events.begin(), events.end(), Event{kind, url}) != events.end();
  }

  std::vector<Event> events;
  const char16_t* cancelAlso = nullptr;
};

class StandinWindowingBrowser : public StandinWindowingTest {
 protected:
  void SetUp() override {
    StandinWindowingTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(os::RegisterBrowserHostClass(nullptr));
    frame_ = TopLevel();
    ASSERT_NE(frame_, nullptr);
    host_ =
        os::CreateWindowExW(0, os::kBrowserHostClass, u"about:blank", os::WS_CHILD | os::WS_VISIBLE,
                            0, 0, 700, 485, frame_, nullptr, nullptr, nullptr);
    ASSERT_NE(host_, nullptr);
    browser_ = os::BrowserControlOf(host_);
    ASSERT_NE(browser_, nullptr);
    ASSERT_EQ(browser_->Advise(&sink_, &cookie_), os::S_OK);
    os::ShowWindow(frame_, os::SW_SHOW);
    // The control starts on its window text.
    ASSERT_TRUE(PumpUntil(frame_, [&] { return sink_.Has('D', u"about:blank"); }));
    sink_.events.clear();
  }

  void Load(const std::u16string& url) {
    ASSERT_EQ(browser_->Navigate(url.c_str()), os::S_OK);
    ASSERT_TRUE(PumpUntil(frame_, [&] { return sink_.Has('D', url); })) << Narrow(url);
  }

  // The URL of the next BeforeNavigate2 that contains the text.
  std::u16string NextNavigationWith(const std::u16string& text) {
    std::u16string found;
    PumpUntil(frame_, [&] {
      for (const Event& event : sink_.events) {
        if (event.kind == 'B' && event.url.find(text) != std::u16string::npos) found = event.url;
      }
      return !found.empty();
    });
    return found;
  }

  std::u16string Location() {
    os::WCHAR buffer[1024] = {};
    os::DWORD length = 0;
    if (!browser_->LocationUrl(buffer, 1024, &length)) return u"(none)";
    return std::u16string(buffer, length);
  }

  WebKitWebView* View() {
    GList* children = gtk_container_get_children(GTK_CONTAINER(standin::ClientAreaOf(host_)));
    WebKitWebView* view = children != nullptr ? WEBKIT_WEB_VIEW(children->data) : nullptr;
    g_list_free(children);
    return view;
  }

  HWND frame_ = nullptr;
  HWND host_ = nullptr;
  os::BrowserControl* browser_ = nullptr;
  Sink sink_;
  os::DWORD cookie_ = 0;
};

TEST_F(StandinWindowingBrowser, NavigateReportsTheUrlAsTheProgramWroteIt) {
  const std::u16string page = ResourceUrl(u"/unit_page.htm");
  ASSERT_EQ(browser_->Navigate(page.c_str()), os::S_OK);
  // Raised before Navigate returns, as the Windows control does.
  ASSERT_EQ(sink_.events, (std::vector<Event>{{'B', page}}));
  ASSERT_TRUE(PumpUntil(frame_, [&] { return sink_.Has('D', page); }));
  EXPECT_EQ(sink_.events, (std::vector<Event>{{'B', page}, {'D', page}}));
  EXPECT_EQ(Narrow(Location()), Narrow(page));

  // The image named relative to the page was served from the resources, and
  // a script's relative navigation comes back next to the page.
  browser_->ExecScript(u"document.location='__img' + document.getElementById('dot').naturalWidth");
  EXPECT_EQ(Narrow(NextNavigationWith(u"__img")), Narrow(ResourceUrl(u"/__img2")));
  sink_.events.clear();
  browser_->ExecScript(u"document.location='__cmd1'");
  EXPECT_EQ(Narrow(NextNavigationWith(u"__cmd1")), Narrow(ResourceUrl(u"/__cmd1")));
  // Cancelled: the page stays.
  EXPECT_EQ(Narrow(Location()), Narrow(page));

  // A link of the page loads the next page, through the same two events.
  sink_.events.clear();
  browser_->ExecScript(u"document.getElementById('next').click()");
  const std::u16string second = ResourceUrl(u"/unit_page2.htm");
  ASSERT_TRUE(PumpUntil(frame_, [&] { return sink_.Has('D', second); }));
  EXPECT_EQ(sink_.events, (std::vector<Event>{{'B', second}, {'D', second}}));
}

TEST_F(StandinWindowingBrowser, TheLocationIsTheShownDocumentsUntilTheNextCommits) {
  const std::u16string first = ResourceUrl(u"/unit_page.htm");
  Load(first);
  const std::u16string second = ResourceUrl(u"/unit_page2.htm");
  // Requested, not yet shown: the control still reports the page it shows,
  // at once and on every turn of the loop until the new page commits.
  ASSERT_EQ(browser_->Navigate(second.c_str()), os::S_OK);
  EXPECT_EQ(Narrow(Location()), Narrow(first));
  std::vector<std::u16string> seenLocations;
  ASSERT_TRUE(PumpUntil(frame_, [&] {
    const std::u16string now = Location();
    if (seenLocations.empty() || seenLocations.back() != now) seenLocations.push_back(now);
    return sink_.Has('D', second);
  }));
  EXPECT_EQ(seenLocations, (std::vector<std::u16string>{first, second}));
  EXPECT_EQ(Narrow(Location()), Narrow(second));
}

TEST_F(StandinWindowingBrowser, CancelledNavigationsLoadNothing) {
  const std::u16string page = ResourceUrl(u"/unit_page.htm");
  Load(page);
  sink_.cancelAlso = u"unit_page2";
  sink_.events.clear();
  // From the program, and from the page.
  const std::u16string second = ResourceUrl(u"/unit_page2.htm");
  EXPECT_EQ(browser_->Navigate(second.c_str()), os::S_OK);
  browser_->ExecScript(u"document.location='unit_page2.htm'");
  ASSERT_TRUE(PumpUntil(frame_, [&] { return sink_.events.size() == 2; }));
  browser_->ExecScript(u"document.location='__marker'");
  EXPECT_FALSE(NextNavigationWith(u"__marker").empty());
  PumpFor(frame_, 300);
  EXPECT_EQ(sink_.events,
            (std::vector<Event>{{'B', second}, {'B', second}, {'B', ResourceUrl(u"/__marker")}}));
  EXPECT_EQ(Narrow(Location()), Narrow(page));

  // A command appended without a slash is raised as written.
  sink_.events.clear();
  const std::u16string command = ResourceUrl(u"__offer_install");
  sink_.cancelAlso = u"__offer_install";
  EXPECT_EQ(browser_->Navigate(command.c_str()), os::S_OK);
  EXPECT_EQ(sink_.events, (std::vector<Event>{{'B', command}}));
}

TEST_F(StandinWindowingBrowser, ScriptsRunInTheOrderOfTheCalls) {
  Load(ResourceUrl(u"/unit_page.htm"));
  for (const char16_t* script :
       {u"document.title += 'a'", u"document.title += 'b'", u"document.title += 'c'"}) {
    EXPECT_EQ(browser_->ExecScript(script), os::S_OK);
  }
  browser_->ExecScript(u"document.location = '__title_' + document.title");
  EXPECT_EQ(Narrow(NextNavigationWith(u"__title_")), Narrow(ResourceUrl(u"/__title_unitabc")));
}

TEST_F(StandinWindowingBrowser, AMissingResourceFailsCleanly) {
  const std::u16string cases[] = {
      ResourceUrl(u"/no_such_page.htm"),
      u"res://c:\\elsewhere\\other.exe/unit_page.htm",  // not our module
  };
  for (const std::u16string& missing : cases) {
    sink_.events.clear();
    ASSERT_EQ(browser_->Navigate(missing.c_str()), os::S_OK);
    // The engine's error page completes once, under the failed address.
    ASSERT_TRUE(PumpUntil(frame_, [&] { return sink_.Has('D', missing); })) << Narrow(missing);
    PumpFor(frame_, 200);
    EXPECT_EQ(sink_.events, (std::vector<Event>{{'B', missing}, {'D', missing}}));
    EXPECT_EQ(Narrow(Location()), Narrow(missing));
    // Not the page of that name from our own module.
    const char* title = webkit_web_view_get_title(View());
    EXPECT_STRNE(title != nullptr ? title : "", "unit");
  }
  // And the control goes on.
  Load(ResourceUrl(u"/unit_page.htm"));
}

TEST_F(StandinWindowingBrowser, TextSizeAndLayoutFollowTheHost) {
  WebKitWebView* view = View();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(webkit_settings_get_zoom_text_only(webkit_web_view_get_settings(view)));
  double last = 0;
  for (int size = 0; size < 5; ++size) {
    ASSERT_EQ(browser_->SetTextSize(size), os::S_OK);
    EXPECT_GT(webkit_web_view_get_zoom_level(view), last) << size;
    last = webkit_web_view_get_zoom_level(view);
  }
  ASSERT_EQ(browser_->SetTextSize(2), os::S_OK);
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view), 1.0);
  EXPECT_EQ(browser_->SetTextSize(5), os::E_INVALIDARG);
  EXPECT_EQ(browser_->SetTextSize(-1), os::E_INVALIDARG);

  ASSERT_TRUE(os::SetWindowPos(host_, nullptr, 0, 0, 400, 300, os::SWP_NOZORDER));
  int width = 0;
  int height = 0;
  gtk_widget_get_size_request(GTK_WIDGET(view), &width, &height);
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 300);

  const MSG key{host_, os::WM_KEYDOWN, 9, 0, 0, {}};
  EXPECT_EQ(browser_->TranslateAccelerator(&key), os::S_FALSE);
}

// Input to the view as GTK delivers it: a press and a release.
void SendKey(GtkWidget* widget, guint keyval, guint state) {
  GdkDisplay* display = gdk_display_get_default();
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = state;
    event->key.keyval = keyval;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                          &count)) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      event->key.group = static_cast<guint8>(keys[0].group);
      g_free(keys);
    }
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_widget_event(widget, event);
    gdk_event_free(event);
  }
}

void SendButton(GtkWidget* widget, guint button) {
  GdkDisplay* display = gdk_display_get_default();
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = button;
    event->button.x = 20;
    event->button.y = 20;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
    gtk_widget_event(widget, event);
    gdk_event_free(event);
  }
}

// Above 96 dots per inch the view zooms the whole page by the DPI over 96,
// as the Windows control does for a DPI-aware host; the text size then
// multiplies that zoom.
TEST_F(StandinWindowingTest, AtAHigherDpiTheViewZoomsWholePages) {
  for (const auto& [dpi, zoom] : {std::pair{120, 1.25}, std::pair{144, 1.5}, std::pair{192, 2.0}}) {
    vt::test::Scratch machine("[display]\ndpi = " + std::to_string(dpi) + "\n");
    ASSERT_TRUE(os::RegisterBrowserHostClass(nullptr));
    HWND frame = TopLevel();
    ASSERT_NE(frame, nullptr);
    HWND host =
        os::CreateWindowExW(0, os::kBrowserHostClass, u"about:blank", os::WS_CHILD | os::WS_VISIBLE,
                            0, 0, 700, 485, frame, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    os::BrowserControl* browser = os::BrowserControlOf(host);
    ASSERT_NE(browser, nullptr);
    GList* children = gtk_container_get_children(GTK_CONTAINER(standin::ClientAreaOf(host)));
    ASSERT_NE(children, nullptr);
    WebKitWebView* view = WEBKIT_WEB_VIEW(children->data);
    g_list_free(children);
    EXPECT_FALSE(webkit_settings_get_zoom_text_only(webkit_web_view_get_settings(view))) << dpi;
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view), zoom) << dpi;
    ASSERT_EQ(browser->SetTextSize(2), os::S_OK);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view), zoom) << dpi;
    ASSERT_EQ(browser->SetTextSize(4), os::S_OK);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view), zoom * 1.3) << dpi;
    os::DestroyWindow(frame);
  }
}

TEST_F(StandinWindowingBrowser, HistoryInputNeverMovesThePage) {
  const std::u16string first = ResourceUrl(u"/unit_page.htm");
  const std::u16string second = ResourceUrl(u"/unit_page2.htm");
  Load(first);
  Load(second);
  GtkWidget* view = GTK_WIDGET(View());
  gtk_widget_grab_focus(view);

  // Keys reach the page, and a text field keeps its Backspace.
  browser_->ExecScript(
      u"var field = document.createElement('input'); field.id = 'field'; field.value = 'abc';"
      u"document.body.appendChild(field); field.focus(); field.setSelectionRange(3, 3)");
  browser_->ExecScript(u"document.location = '__focused_' + document.activeElement.id");
  ASSERT_FALSE(NextNavigationWith(u"__focused_field").empty());
  SendKey(view, GDK_KEY_BackSpace, 0);
  PumpFor(frame_, 200);
  browser_->ExecScript(u"document.location = '__value_' + field.value");
  EXPECT_EQ(Narrow(NextNavigationWith(u"__value_")), Narrow(ResourceUrl(u"/__value_ab")));
  browser_->ExecScript(u"field.blur()");

  // What reaches the page: the keys pressed and the mouse buttons, as the
  // page's script sees them.
  const char16_t* kListen =
      u"if (!window.seen) {"
      u"  addEventListener('keydown', function (e) { seen.push(e.key) }, true);"
      u"  addEventListener('mousedown', function (e) { seen.push('button' + e.button) }, true);"
      u"}"
      u"window.seen = []";
  struct Input {
    const char* name;
    guint key;  // 0: the mouse button
    guint state;
    guint button;
    const char16_t* reaches;  // what the page sees of it
  };
  // Backspace outside a text field goes to the page, which does not go back
  // on it; the rest never reaches the engine.
  const Input back[] = {
      {"Backspace", GDK_KEY_BackSpace, 0, 0, u"Backspace"},
      {"Shift+Backspace", GDK_KEY_BackSpace, GDK_SHIFT_MASK, 0, u"Backspace"},
      {"Alt+Left", GDK_KEY_Left, GDK_MOD1_MASK, 0, u""},
      {"Alt+KP_Left", GDK_KEY_KP_Left, GDK_MOD1_MASK, 0, u""},
      {"Back key", GDK_KEY_Back, 0, 0, u""},
      {"mouse Back", 0, 0, 8, u""},
      {"Left alone", GDK_KEY_Left, 0, 0, u"ArrowLeft"},
  };
  const Input forward[] = {
      {"Alt+Right", GDK_KEY_Right, GDK_MOD1_MASK, 0, u""},
      {"Forward key", GDK_KEY_Forward, 0, 0, u""},
      {"mouse Forward", 0, 0, 9, u""},
      {"left button", 0, 0, 1, u"button0"},
  };
  auto expectStays = [&](const Input& input, const std::u16string& page) {
    browser_->ExecScript(kListen);
    sink_.events.clear();
    if (input.key != 0) {
      SendKey(view, input.key, input.state);
    } else {
      SendButton(view, input.button);
    }
    PumpFor(frame_, 300);
    EXPECT_TRUE(sink_.events.empty())
        << input.name << ": " << ::testing::PrintToString(sink_.events);
    EXPECT_EQ(Narrow(Location()), Narrow(page)) << input.name;
    sink_.cancelAlso = u"__seen";
    browser_->ExecScript(u"document.location = '__seen_' + seen.join('_')");
    EXPECT_EQ(Narrow(NextNavigationWith(u"__seen")),
              Narrow(ResourceUrl(u"/__seen_" + std::u16string(input.reaches))))
        << input.name;
    sink_.cancelAlso = nullptr;
  };
  for (const Input& input : back) expectStays(input, second);
  // With a page to go forward to.
  webkit_web_view_go_back(View());
  ASSERT_TRUE(PumpUntil(frame_, [&] { return Location() == first; }));
  PumpFor(frame_, 200);
  for (const Input& input : forward) expectStays(input, first);

  // A history navigation that still comes (here from the engine itself) is
  // announced with the earlier page's address, and cancelling it leaves the
  // page and the history where they were.
  sink_.cancelAlso = u"unit_page2";
  sink_.events.clear();
  webkit_web_view_go_forward(View());
  EXPECT_EQ(Narrow(NextNavigationWith(u"unit_page2")), Narrow(second));
  PumpFor(frame_, 300);
  EXPECT_EQ(Narrow(Location()), Narrow(first));
  WebKitBackForwardListItem* current =
      webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(View()));
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(standin::ProgramUrlOf(webkit_back_forward_list_item_get_uri(current)), first);
  EXPECT_TRUE(webkit_web_view_can_go_forward(View()));
}

void SendScroll(GtkWidget* widget, guint state) {
  GdkDisplay* display = gdk_display_get_default();
  GdkEvent* event = gdk_event_new(GDK_SCROLL);
  event->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  event->scroll.time = GDK_CURRENT_TIME;
  event->scroll.direction = GDK_SCROLL_DOWN;
  event->scroll.state = state;
  event->scroll.x = 20;
  event->scroll.y = 20;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
  gtk_widget_event(widget, event);
  gdk_event_free(event);
}

// The view shows the page and nothing else: a page's new window is refused
// and only reported, nothing can be dropped on it, and the keys that would
// open, reload, print, find or zoom never reach the engine.
TEST_F(StandinWindowingBrowser, NoNewWindowNoDropAndNoCommandKeys) {
  const std::u16string page = ResourceUrl(u"/unit_page.htm");
  Load(page);
  GtkWidget* view = GTK_WIDGET(View());
  gtk_widget_grab_focus(view);
  EXPECT_EQ(gtk_drag_dest_get_target_list(view), nullptr);

  // A link aimed at a new window, clicked; then window.open from a click.
  browser_->ExecScript(
      u"var a = document.createElement('a'); a.id = 'away';"
      u"a.href = 'http://toolbar.vantor.example/faq.html'; a.target = '_blank';"
      u"a.textContent = 'away'; a.style.cssText = 'position:fixed;left:0;top:0;width:300px;"
      u"height:300px;display:block;z-index:9'; document.body.appendChild(a)");
  PumpFor(frame_, 200);
  sink_.events.clear();
  SendButton(view, 1);
  ASSERT_TRUE(
      PumpUntil(frame_, [&] { return sink_.Has('N', u"http://toolbar.vantor.example/faq.html"); }));
  browser_->ExecScript(
      u"a.removeAttribute('href'); a.onclick = function () {"
      u"  window.open('http://toolbar.vantor.example/opened.html') }");
  PumpFor(frame_, 200);
  SendButton(view, 1);
  ASSERT_TRUE(PumpUntil(
      frame_, [&] { return sink_.Has('N', u"http://toolbar.vantor.example/opened.html"); }));
  PumpFor(frame_, 300);
  for (const Event& event : sink_.events) EXPECT_EQ(event.kind, 'N') << Narrow(event.url);
  EXPECT_EQ(Narrow(Location()), Narrow(page));
  browser_->ExecScript(u"a.remove()");

  // What reaches the page of each key, and of the wheel.
  browser_->ExecScript(
      u"window.seen = [];"
      u"addEventListener('keydown', function (e) { seen.push(e.key) }, true);"
      u"addEventListener('wheel', function (e) { seen.push(e.ctrlKey ? 'ctrlwheel' : 'wheel') },"
      u"  true)");
  PumpFor(frame_, 100);
  const double zoom = webkit_web_view_get_zoom_level(View());
  const struct {
    const char* name;
    guint key;
    guint state;
  } kept[] = {
      {"Ctrl+O", GDK_KEY_o, GDK_CONTROL_MASK},
      {"Ctrl+L", GDK_KEY_l, GDK_CONTROL_MASK},
      {"Ctrl+N", GDK_KEY_n, GDK_CONTROL_MASK},
      {"Ctrl+Shift+N", GDK_KEY_N, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
      {"Ctrl+P", GDK_KEY_p, GDK_CONTROL_MASK},
      {"Ctrl+F", GDK_KEY_f, GDK_CONTROL_MASK},
      {"F3", GDK_KEY_F3, 0},
      {"F5", GDK_KEY_F5, 0},
      {"Ctrl+F5", GDK_KEY_F5, GDK_CONTROL_MASK},
      {"Ctrl+R", GDK_KEY_r, GDK_CONTROL_MASK},
      {"Reload key", GDK_KEY_Reload, 0},
      {"Ctrl+plus", GDK_KEY_plus, GDK_CONTROL_MASK},
      {"Ctrl+minus", GDK_KEY_minus, GDK_CONTROL_MASK},
      {"Ctrl+0", GDK_KEY_0, GDK_CONTROL_MASK},
      {"F11", GDK_KEY_F11, 0},
      {"Ctrl+E", GDK_KEY_e, GDK_CONTROL_MASK},
      {"Ctrl+H", GDK_KEY_h, GDK_CONTROL_MASK},
      {"Ctrl+I", GDK_KEY_i, GDK_CONTROL_MASK},
      {"Ctrl+D", GDK_KEY_d, GDK_CONTROL_MASK},
      {"Alt+Home", GDK_KEY_Home, GDK_MOD1_MASK},
  };
  sink_.events.clear();
  for (const auto& key : kept) SendKey(view, key.key, key.state);
  SendScroll(view, GDK_CONTROL_MASK);
  // What does reach it, so that the page is seen to listen.
  SendKey(view, GDK_KEY_o, 0);
  SendKey(view, GDK_KEY_c, GDK_CONTROL_MASK);
  SendScroll(view, 0);
  PumpFor(frame_, 300);
  EXPECT_TRUE(sink_.events.empty()) << ::testing::PrintToString(sink_.events);
  sink_.cancelAlso = u"__seen";
  // The engine hands the wheel on by its own path: sorted, the order of
  // arrival does not matter.
  browser_->ExecScript(u"document.location = '__seen_' + seen.sort().join('_')");
  EXPECT_EQ(Narrow(NextNavigationWith(u"__seen")), Narrow(ResourceUrl(u"/__seen_c_o_wheel")));
  sink_.cancelAlso = nullptr;
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(View()), zoom);
  EXPECT_EQ(Narrow(Location()), Narrow(page));
}

TEST_F(StandinWindowingBrowser, UnadviseAndCloseStopTheEvents) {
  Load(ResourceUrl(u"/unit_page.htm"));
  Sink second;
  os::DWORD secondCookie = 0;
  ASSERT_EQ(browser_->Advise(&second, &secondCookie), os::S_OK);
  EXPECT_NE(secondCookie, cookie_);
  EXPECT_EQ(browser_->Unadvise(secondCookie), os::S_OK);
  EXPECT_NE(browser_->Unadvise(secondCookie), os::S_OK);
  sink_.events.clear();
  browser_->ExecScript(u"document.location='__still'");
  EXPECT_FALSE(NextNavigationWith(u"__still").empty());
  EXPECT_TRUE(second.events.empty());

  sink_.events.clear();
  EXPECT_EQ(browser_->Close(), os::S_OK);
  EXPECT_EQ(browser_->ExecScript(u"document.location='__after_close'"), os::S_FALSE);
  EXPECT_NE(browser_->Navigate(ResourceUrl(u"/unit_page2.htm").c_str()), os::S_OK);
  PumpFor(frame_, 300);
  EXPECT_TRUE(sink_.events.empty());
  os::DWORD length = 0;
  os::WCHAR buffer[8];
  EXPECT_FALSE(browser_->LocationUrl(buffer, 8, &length));

  // The host goes; the interface the program holds stays harmless.
  EXPECT_EQ(browser_->Unadvise(cookie_), os::S_OK);
  ASSERT_TRUE(os::DestroyWindow(host_));
  EXPECT_EQ(os::BrowserControlOf(host_), nullptr);
  EXPECT_EQ(browser_->ExecScript(u"1"), os::S_FALSE);
  EXPECT_EQ(browser_->Close(), os::S_OK);
}

// The control's creation cannot fail on the stand-in by itself; tests of
// that path ask for a failure, and the host window says it as Windows' would.
TEST_F(StandinWindowingTest, AHostWithoutItsControlTellsWhy) {
  ASSERT_TRUE(os::RegisterBrowserHostClass(nullptr));
  HWND frame = TopLevel();
  ASSERT_NE(frame, nullptr);
  struct Case {
    const char* requested;
    os::HRESULT expected;
  };
  const Case cases[] = {
      {"0x80040154", static_cast<os::HRESULT>(0x80040154u)},
      {"2147500037", os::E_FAIL},
      // Not a failure, or not a number: the control is made.
      {"0x1", os::S_OK},
      {"0x180040154", os::S_OK},
      {"class not registered", os::S_OK},
  };
  for (const Case& c : cases) {
    ::setenv("VANTOR_BROWSER_ERROR", c.requested, 1);
    HWND host =
        os::CreateWindowExW(0, os::kBrowserHostClass, u"about:blank", os::WS_CHILD | os::WS_VISIBLE,
                            0, 0, 100, 100, frame, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr) << c.requested;
    EXPECT_EQ(os::BrowserHostError(host), c.expected) << c.requested;
    EXPECT_EQ(os::BrowserControlOf(host) != nullptr, c.expected == os::S_OK) << c.requested;
    ASSERT_TRUE(os::DestroyWindow(host));
    EXPECT_EQ(os::BrowserHostError(host), os::E_HANDLE) << c.requested;
  }
  ::unsetenv("VANTOR_BROWSER_ERROR");
  EXPECT_EQ(os::BrowserHostError(frame), os::E_HANDLE);
  EXPECT_EQ(os::BrowserHostError(nullptr), os::E_HANDLE);
}

}  // namespace
