// The wizard window: a fixed-size frame whose whole client area is the
// browser host, and its two-phase close.
#include "base/message_box.h"
#include "base/string_ids.h"
#include "base/texts.h"
#include "companion/companion_messages.h"
#include "companion/download_component.h"
#include "os/browser.h"
#include "os/dialogs.h"
#include "os/files.h"
#include "os/windowing.h"
#include "wizard/browser_primitives.h"
#include "wizard/message_loop.h"
#include "wizard/progress_text.h"
#include "wizard/wizard.h"

namespace vt {

namespace {

constexpr os::UINT kCloseCommand = 0xE141;
constexpr int kMiddleTextSize = 2;

// Centres the window on the desktop's work area, keeping it inside.
void CentreOnWorkArea(os::HWND window) {
  os::RECT area{};
  os::RECT rect{};
  if (!os::SystemParametersInfoW(os::SPI_GETWORKAREA, 0, &area, 0) ||
      !os::GetWindowRect(window, &rect)) {
    return;
  }
  const os::LONG width = rect.right - rect.left;
  const os::LONG height = rect.bottom - rect.top;
  os::LONG left = (area.left + area.right) / 2 - width / 2;
  os::LONG top = (area.top + area.bottom) / 2 - height / 2;
  if (left < area.left) {
    left = area.left;
  } else if (left + width > area.right) {
    left = area.right - width;
  }
  if (top < area.top) {
    top = area.top;
  } else if (top + height > area.bottom) {
    top = area.bottom - height;
  }
  os::SetWindowPos(window, nullptr, left, top, 0, 0,
                   os::SWP_NOSIZE | os::SWP_NOZORDER | os::SWP_NOACTIVATE);
}

// Why there is no browser control: the host's reason, or, when the host
// window itself could not be made, that window's failure.
os::HRESULT ControlFailure(os::HWND hostWindow) {
  if (hostWindow != nullptr) {
    const os::HRESULT result = os::BrowserHostError(hostWindow);
    return os::FAILED(result) ? result : os::E_FAIL;
  }
  const os::DWORD error = os::GetLastError();
  return error != 0 ? static_cast<os::HRESULT>(0x80070000u | (error & 0xFFFFu)) : os::E_FAIL;
}

// The box that tells the user the wizard cannot start, with the code.
void ShowStartFailure(os::HRESULT failure) {
  const Text text = ReplaceAll(LoadText(ids::kWindowFailedText), u"{code}",
                               HexText(static_cast<std::uint32_t>(failure)));
  ShowMessage(nullptr, text, ids::kWindowFailedCaption, os::MB_ICONEXCLAMATION);
}

bool IsInputMessage(os::UINT message) {
  return (message >= os::WM_KEYFIRST && message <= os::WM_KEYLAST) ||
         (message >= os::WM_MOUSEFIRST && message <= os::WM_MOUSELAST);
}

}  // namespace

bool Wizard::OnCreate(os::HWND window) {
  frame.window = window;
  CentreOnWorkArea(window);
  os::RECT client{};
  os::GetClientRect(frame.window, &client);
  frame.hostWindow = os::CreateWindowExW(0, os::kBrowserHostClass, u"about:blank",
                                         os::WS_CHILD | os::WS_VISIBLE, 0, 0, client.right,
                                         client.bottom, frame.window, nullptr, nullptr, nullptr);
  frame.browser = os::BrowserControlOf(frame.hostWindow);
  if (frame.browser == nullptr) {
    // Pages are all the wizard has: without the control it cannot start.
    // The user learns why; the window is never shown.
    const os::HRESULT failure = ControlFailure(frame.hostWindow);
    if (frame.hostWindow != nullptr) {
      os::DestroyWindow(frame.hostWindow);
      frame.hostWindow = nullptr;
    }
    ShowStartFailure(failure);
    return false;
  }
  frame.browser->SetTextSize(kMiddleTextSize);
  frame.browser->Advise(this, &frame.eventCookie);
  Navigate(ResourceUrl(u"/vtinstall.htm"));
  if (MessageLoop* loop = MessageLoop::OfCurrentThread()) {
    loop->AddFilter(this);
  }
  // A build with a companion download component lets it start now that
  // there is a window to report to.
  companion_->SetNotifyWindow(window);
  if (DownloadComponent* component = InstalledDownloadComponent()) {
    component->Start(companion_);
  }
  return true;
}

void Wizard::OnClose() {
  if (waitingForLock_) {
    closeAsked_ = true;
    return;
  }
  if (!frame.closing) {
    // The first close: out of sight, the control closed; the real close
    // follows.
    os::ShowWindow(frame.window, os::SW_HIDE);
    if (frame.browser != nullptr) {
      frame.browser->Close();
    }
    frame.closing = true;
    os::PostMessageW(frame.window, os::WM_CLOSE, 0, 0);
    return;
  }
  // The real close: wait (a bounded time) for the companion worker, save the offer,
  // drop the events, then let the windows go.
  companion_->Shutdown();
  if (frame.browser != nullptr && frame.eventCookie != 0) {
    frame.browser->Unadvise(frame.eventCookie);
    frame.eventCookie = 0;
  }
  frame.browser = nullptr;
  if (frame.hostWindow != nullptr) {
    os::DestroyWindow(frame.hostWindow);
    frame.hostWindow = nullptr;
  }
  os::DefWindowProcW(frame.window, os::WM_CLOSE, 0, 0);
}

os::LRESULT Wizard::HandleMessage(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
  switch (message) {
    case os::WM_CREATE:
      // -1 fails the window's creation: the wizard does not start.
      return OnCreate(frame.window) ? 0 : -1;
    case os::WM_SIZE:
      if (wParam != os::SIZE_MINIMIZED && frame.hostWindow != nullptr) {
        os::RECT client{};
        os::GetClientRect(frame.window, &client);
        os::SetWindowPos(frame.hostWindow, nullptr, client.left, client.top,
                         client.right - client.left, client.bottom - client.top,
                         os::SWP_NOZORDER | os::SWP_NOACTIVATE);
      }
      break;
    case os::WM_SETFOCUS:
      if (frame.hostWindow != nullptr) {
        os::SetFocus(frame.hostWindow);
      }
      break;
    case os::WM_ERASEBKGND:
      if (frame.hostWindow != nullptr) {
        return 1;
      }
      break;
    case os::WM_CLOSE:
      OnClose();
      return 0;
    case os::WM_DESTROY:
      os::PostQuitMessage(exitCode_);
      return 0;
    case os::WM_COMMAND:
      if (os::LoWord(wParam) == kCloseCommand) {
        os::PostMessageW(frame.window, os::WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_DOWNLOAD_PROGRESS:
      OnDownloadProgress(static_cast<os::LONG>(lParam));
      return 0;
    case WM_COMPANION_DONE:
      OnCompanionDone(lParam != 0);
      return 0;
    default:
      break;
  }
  return os::DefWindowProcW(frame.window, message, wParam, lParam);
}

bool Wizard::PreTranslate(const os::MSG& message) {
  if (!IsInputMessage(message.message) || frame.browser == nullptr) {
    return false;
  }
  return frame.browser->TranslateAccelerator(&message) == os::S_OK;
}

}  // namespace vt
