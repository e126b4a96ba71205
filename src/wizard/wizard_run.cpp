// The wizard's life: its window class, the window, the thread's message loop.
#include "base/browser_launcher.h"
#include "base/exit_codes.h"
#include "base/module.h"
#include "base/texts.h"
#include "os/windowing.h"
#include "wizard/message_loop.h"
#include "wizard/wizard.h"

#include <utility>

namespace vt {

namespace {

constexpr os::WORD kIconId = 7598;
constexpr const char16_t* kWizardClass = u"VantorSetupWizard";

// The window's outer size at 96 dots per inch. The program declares itself
// DPI-aware (its manifest), so Windows leaves the scaling to it: the window
// is made this size in logical units, its pixels scaled by the system's DPI,
// and the browser control zooms the pages by the same factor. Unscaled, a
// 150 % screen would show the pages' text larger in a window that had not
// grown, and the button row would fall off its bottom.
constexpr int kWidth = 700;
constexpr int kHeight = 485;
constexpr int kBaseDpi = 96;

// The system's dots per inch; 96 when the screen does not tell.
int SystemDpi() {
  os::HDC screen = os::GetDC(nullptr);
  if (screen == nullptr) return kBaseDpi;
  const int dpi = os::GetDeviceCaps(screen, os::LOGPIXELSY);
  os::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kBaseDpi;
}

// A logical length in pixels at dpi, rounded to the nearest as MulDiv does.
int Scaled(int length, int dpi) { return (length * dpi + kBaseDpi / 2) / kBaseDpi; }

// The size of one of the system's icons, as it scales them with its DPI;
// the 96-dot size when it does not say.
int IconSize(int metric, int fallback) {
  const int size = os::GetSystemMetrics(metric);
  return size > 0 ? size : fallback;
}

os::LRESULT OS_CALLBACK WizardProcedure(os::HWND window, os::UINT message, os::WPARAM wParam,
                                        os::LPARAM lParam) {
  auto* wizard = reinterpret_cast<Wizard*>(os::GetWindowLongPtrW(window, os::GWLP_USERDATA));
  if (wizard == nullptr && message == os::WM_CREATE) {
    const auto* create = reinterpret_cast<const os::CREATESTRUCTW*>(lParam);
    wizard = static_cast<Wizard*>(create->lpCreateParams);
    wizard->frame.window = window;
    os::SetWindowLongPtrW(window, os::GWLP_USERDATA, reinterpret_cast<os::LONG_PTR>(wizard));
  }
  if (wizard == nullptr) {
    return os::DefWindowProcW(window, message, wParam, lParam);
  }
  return wizard->HandleMessage(message, wParam, lParam);
}

bool RegisterWizardClass() {
  static bool registered = false;
  if (registered) {
    return true;
  }
  os::WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = 0;
  windowClass.lpfnWndProc = WizardProcedure;
  windowClass.hInstance = OwnModule();
  // The pictures of the sizes the title bar and the taskbar show at this
  // DPI, rather than the 96-dot ones stretched.
  const int large = IconSize(os::SM_CXICON, 32);
  const int small = IconSize(os::SM_CXSMICON, 16);
  windowClass.hIcon = os::LoadIconResource(OwnModule(), os::MakeIntResource(kIconId), large, large);
  windowClass.hIconSm =
      os::LoadIconResource(OwnModule(), os::MakeIntResource(kIconId), small, small);
  windowClass.hCursor = os::LoadCursorW(nullptr, os::IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<os::HBRUSH>(os::COLOR_WINDOW + 1);
  windowClass.lpszClassName = kWizardClass;
  registered = os::RegisterClassExW(&windowClass) != 0;
  return registered;
}

}  // namespace

Wizard::Wizard(InstallRequest request, std::shared_ptr<CompanionJob> companion,
               InstallFunction install)
    : request_(std::move(request)),
      companion_(std::move(companion)),
      install_(std::move(install)),
      openPage_(OpenUrlInBrowser) {}

Wizard::~Wizard() = default;

int Wizard::Run(int showCommand) {
  MessageLoop loop;
  MessageLoop::Register(&loop);
  int result = kExitInstallFailure;
  const Text title = WindowTitle();
  os::HWND window = nullptr;
  if (RegisterWizardClass()) {
    const int dpi = SystemDpi();
    window = os::CreateWindowExW(os::WS_EX_APPWINDOW | os::WS_EX_WINDOWEDGE, kWizardClass,
                                 title.c_str(), os::WS_DLGFRAME, 0, 0, Scaled(kWidth, dpi),
                                 Scaled(kHeight, dpi), nullptr, nullptr, OwnModule(), this);
  }
  // A wizard that cannot show itself is a failed start, not a success. Its
  // creation also fails when the browser control cannot be made; the
  // window has then told the user why, and nothing of the wizard has run.
  if (window != nullptr) {
    os::ShowWindow(window, showCommand);
    result = loop.Run();
  }
  loop.RemoveFilter(this);
  MessageLoop::Unregister();
  return result;
}

}  // namespace vt
