#include "wizard/wizard_run.h"

#include "app/installer.h"
#include "app/module.h"
#include "app/run.h"
#include "app/texts.h"
#include "os/windowing.h"
#include "wizard/message_loop.h"

namespace vt {

namespace {

constexpr os::WORD kIconId = 7598;
constexpr const char16_t* kWizardClass = u"VantorSetupWizard";

os::LRESULT WizardProcedure(os::HWND window, os::UINT message, os::WPARAM wParam,
                            os::LPARAM lParam) {
  auto* installer = reinterpret_cast<Installer*>(os::GetWindowLongPtrW(window, os::GWLP_USERDATA));
  if (installer == nullptr && message == os::WM_CREATE) {
    const auto* create = reinterpret_cast<const os::CREATESTRUCTW*>(lParam);
    installer = static_cast<Installer*>(create->lpCreateParams);
    installer->window = window;
    os::SetWindowLongPtrW(window, os::GWLP_USERDATA, reinterpret_cast<os::LONG_PTR>(installer));
  }
  if (installer == nullptr) {
    return os::DefWindowProcW(window, message, wParam, lParam);
  }
  return installer->HandleMessage(message, wParam, lParam);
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

int RunWizard(Installer& installer, int showCommand) {
  MessageLoop loop;
  MessageLoop::Register(&loop);
  int result = kExitInstallFailure;
  const Text title = WindowTitle();
  os::HWND window = nullptr;
  if (RegisterWizardClass()) {
    window = os::CreateWindowExW(os::WS_EX_APPWINDOW | os::WS_EX_WINDOWEDGE, kWizardClass,
                                 title.c_str(), os::WS_DLGFRAME, 0, 0, 700, 485, nullptr, nullptr,
                                 OwnModule(), &installer);
  }
  // A wizard that cannot show itself is a failed start, not a success.
  if (window != nullptr) {
    os::ShowWindow(window, showCommand);
    result = loop.Run();
  }
  loop.RemoveFilter(&installer);
  MessageLoop::Unregister();
  return result;
}

}  // namespace vt
