// The wizard's life: its window class, the window, the thread's message loop.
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
  windowClass.hIcon = os::LoadIconResource(OwnModule(), os::MakeIntResource(kIconId), 32, 32);
  windowClass.hIconSm = os::LoadIconResource(OwnModule(), os::MakeIntResource(kIconId), 16, 16);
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
      install_(std::move(install)) {}

Wizard::~Wizard() = default;

int Wizard::Run(int showCommand) {
  MessageLoop loop;
  MessageLoop::Register(&loop);
  int result = kExitInstallFailure;
  const Text title = WindowTitle();
  os::HWND window = nullptr;
  if (RegisterWizardClass()) {
    window =
        os::CreateWindowExW(os::WS_EX_APPWINDOW | os::WS_EX_WINDOWEDGE, kWizardClass, title.c_str(),
                            os::WS_DLGFRAME, 0, 0, 700, 485, nullptr, nullptr, OwnModule(), this);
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
