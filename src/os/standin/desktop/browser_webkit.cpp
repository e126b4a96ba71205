// The browser control on the stand-in: a WebKitGTK view filling its host
// window.
//
// - Pages and images come from the module's RT_HTML resources through the
//   "res" scheme; the URLs the program sees are in its own form
//   (webkit_res_urls.h), whatever form the engine keeps.
// - Navigate raises BeforeNavigate2 itself, before it returns, as the
//   Windows control does, and loads only when the sink let it; navigations
//   the page starts (links, scripts, frames, new windows) raise it from the
//   engine's policy decision. A cancelled navigation loads nothing.
// - The location is the address of the document the view shows: it changes
//   when a load commits, not when it starts, as the Windows control keeps
//   reporting the old page while the next one is requested.
// - DocumentComplete follows each finished load of the main frame, with the
//   address the view then shows. A load that fails before anything arrived
//   (a missing resource) shows the engine's error page, which completes
//   with the failed address; a load that is only cancelled completes
//   nothing.
// - Scripts run in the page's own world, in the order of the calls (the
//   engine queues them); their results are dropped.
// - Text size is the engine's text-only zoom. Above 96 dots per inch the
//   view zooms the whole page by the screen's DPI over 96, as the Windows
//   control does for a host that says it is DPI-aware; the engine has one
//   zoom, so the text size then multiplies the page's (the wizard keeps the
//   middle size, 1.0, where the two agree).
// - There is no context menu. New windows are never opened: a page's
//   request for one (the new-window decision of a link, "create" for
//   window.open) is refused and reported to the sinks as NewWindow with its
//   address.
// - Keyboard input goes from GTK to the view directly, which handles Tab,
//   Enter and space itself, so TranslateAccelerator never consumes a
//   message.
// - Input that would go back or forward through the view's history never
//   reaches the engine, as the Windows host keeps it from its control:
//   Alt+Left and Alt+Right, the keyboard's back and forward keys, and the
//   mouse's back and forward buttons (8 and 9). Nor do the keys the Windows
//   host keeps from its control because they open, reload, print, find or
//   zoom (IsCommandKey), nor Ctrl with the wheel.
// - The view is no drop target: nothing dragged onto it loads.
// - The engine runs no plug-ins or Java at all (its settings for them are
//   gone), so there is nothing to switch off as the Windows host does.
// - When its host window is destroyed the control stays, inert: the
//   program may still hold its interface, as it holds a reference on
//   Windows.
// - The control's creation cannot fail here as it can on Windows (a system
//   without the control, a thread without OLE). For tests of that path,
//   VANTOR_BROWSER_ERROR="0x80040154" makes every host window come without
//   a control, BrowserHostError answering that HRESULT; a value that is not
//   a failure HRESULT is ignored.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os/browser.h"
#include "os/files.h"
#include "os/resources.h"
#include "os/standin/desktop/gtk_windowing.h"
#include "os/standin/desktop/webkit_res_urls.h"
#include "os/standin/text_encoding.h"

namespace standin {

namespace {

using os::HRESULT;
using os::HWND;

constexpr HRESULT kConnectENoConnection = static_cast<HRESULT>(0x80040200u);
constexpr double kTextZoom[] = {0.7, 0.85, 1.0, 1.15, 1.3};

char16_t FoldCase(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

// X11's numbers of the mouse's back and forward buttons.
constexpr guint kMouseBack = 8;
constexpr guint kMouseForward = 9;

bool IsHistoryKey(guint key, GdkModifierType state) {
  switch (key) {
    case GDK_KEY_Back:
    case GDK_KEY_Forward:
      return true;
    case GDK_KEY_Left:
    case GDK_KEY_Right:
    case GDK_KEY_KP_Left:
    case GDK_KEY_KP_Right:
      return (state & GDK_MOD1_MASK) != 0;
    default:
      return false;
  }
}

// The keys of the Windows host's IsCommandInput, as GDK names them; Ctrl
// with Alt is AltGr on many keyboards, which types text.
bool IsCommandKey(guint key, GdkModifierType state) {
  switch (key) {
    case GDK_KEY_F3:
    case GDK_KEY_F5:
    case GDK_KEY_F11:
    case GDK_KEY_F12:
    case GDK_KEY_Reload:
    case GDK_KEY_Refresh:
    case GDK_KEY_Search:
    case GDK_KEY_Favorites:
    case GDK_KEY_HomePage:
      return true;
    case GDK_KEY_Home:
      return (state & GDK_MOD1_MASK) != 0 && (state & GDK_CONTROL_MASK) == 0;
    default:
      break;
  }
  if ((state & GDK_CONTROL_MASK) == 0 || (state & GDK_MOD1_MASK) != 0) return false;
  const guint lower = gdk_keyval_to_lower(key);
  for (const guint letter :
       {GDK_KEY_b, GDK_KEY_d, GDK_KEY_e, GDK_KEY_f, GDK_KEY_h, GDK_KEY_i, GDK_KEY_j, GDK_KEY_k,
        GDK_KEY_l, GDK_KEY_n, GDK_KEY_o, GDK_KEY_p, GDK_KEY_r, GDK_KEY_s, GDK_KEY_t, GDK_KEY_w}) {
    if (lower == letter) return true;
  }
  switch (key) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_0:
    case GDK_KEY_parenright:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
      return true;
    default:
      return false;
  }
}

bool SameText(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

std::u16string ModulePath() {
  char16_t path[os::MAX_PATH] = {};
  os::GetModuleFileNameW(nullptr, path, os::MAX_PATH);
  return path;
}

// The module may be named by its full path or by its file name alone.
bool IsOwnModule(const std::u16string& module) {
  const std::u16string path = ModulePath();
  const std::size_t slash = path.find_last_of(u"\\/");
  return SameText(module, path) ||
         (slash != std::u16string::npos && SameText(module, path.substr(slash + 1)));
}

const char* MimeTypeOf(const std::u16string& name) {
  const std::size_t dot = name.rfind(u'.');
  std::u16string extension = dot != std::u16string::npos ? name.substr(dot + 1) : u"";
  for (char16_t& c : extension) c = FoldCase(c);
  static const std::pair<const char16_t*, const char*> kTypes[] = {
      {u"htm", "text/html"}, {u"html", "text/html"},     {u"gif", "image/gif"},
      {u"png", "image/png"}, {u"jpg", "image/jpeg"},     {u"jpeg", "image/jpeg"},
      {u"css", "text/css"},  {u"js", "text/javascript"}, {u"ico", "image/x-icon"},
      {u"bmp", "image/bmp"}, {u"txt", "text/plain"},
  };
  for (const auto& [known, type] : kTypes) {
    if (extension == known) return type;
  }
  return nullptr;  // let the engine tell from the bytes
}

void FailRequest(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// res://MODULE/NAME: the module's RT_HTML resource NAME.
void ServeResource(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::u16string module;
  std::u16string name;
  if (path == nullptr || !SplitResourcePath(path, &module, &name)) {
    FailRequest(request,
                std::string("no resource named in ") + webkit_uri_scheme_request_get_uri(request));
    return;
  }
  if (!IsOwnModule(module)) {
    FailRequest(request, "no module " + Utf16ToUtf8(module));
    return;
  }
  os::HRSRC resource = os::FindResourceW(nullptr, name.c_str(), os::RT_HTML);
  const void* data =
      resource != nullptr ? os::LockResource(os::LoadResource(nullptr, resource)) : nullptr;
  if (data == nullptr) {
    FailRequest(request, "no HTML resource " + Utf16ToUtf8(name) + " in " + Utf16ToUtf8(module));
    return;
  }
  const os::DWORD size = os::SizeofResource(nullptr, resource);
  // The resource bytes are mapped with the program: nothing to free.
  GInputStream* stream = g_memory_input_stream_new_from_data(data, size, nullptr);
  webkit_uri_scheme_request_finish(request, stream, size, MimeTypeOf(name));
  g_object_unref(stream);
}

void RegisterResourceScheme() {
  static const bool registered = [] {
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "res", ServeResource,
                                           nullptr, nullptr);
    return true;
  }();
  (void)registered;
}

void ScriptDone(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
}

class WebKitBrowser final : public os::BrowserControl {
 public:
  WebKitBrowser(HWND host, int width, int height, const std::u16string& startUrl);

  HRESULT Navigate(os::LPCWSTR url) override;
  bool LocationUrl(os::WCHAR* buffer, os::DWORD bufferChars, os::DWORD* length) override;
  HRESULT ExecScript(os::LPCWSTR script) override;
  HRESULT SetTextSize(int size) override;
  HRESULT TranslateAccelerator(const os::MSG*) override { return os::S_FALSE; }
  HRESULT Advise(os::BrowserEvents* sink, os::DWORD* cookie) override;
  HRESULT Unadvise(os::DWORD cookie) override;
  HRESULT Close() override;

  void Resize(int width, int height);
  void Focus();
  // The host window is going: the view goes with it, the object stays.
  void Retire();

 private:
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar*, GError*,
                               gpointer self);
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer) {
    return TRUE;
  }
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer) {
    const auto state = static_cast<GdkModifierType>(event->state);
    return IsHistoryKey(event->keyval, state) || IsCommandKey(event->keyval, state) ? TRUE : FALSE;
  }
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer) {
    // Ctrl with the wheel zooms.
    return (event->state & GDK_CONTROL_MASK) != 0 ? TRUE : FALSE;
  }
  // window.open asks for the new view directly, without a new-window
  // decision first: refused here, and reported as the decision is.
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    auto* browser = static_cast<WebKitBrowser*>(self);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!browser->closed_) browser->FireNewWindow(ProgramUrlOf(uri != nullptr ? uri : ""));
    return nullptr;
  }
  static gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer) {
    return event->button == kMouseBack || event->button == kMouseForward ? TRUE : FALSE;
  }

  void Load(const std::string& engineUrl);
  void FireBeforeNavigate2(const std::u16string& url, bool* cancel);
  void FireDocumentComplete(const std::u16string& url);
  void FireNewWindow(const std::u16string& url);

  WebKitWebView* view_ = nullptr;
  // The screen's DPI over 96: what every page is zoomed by.
  double pageZoom_ = 1.0;
  bool closed_ = false;
  std::vector<std::pair<os::DWORD, os::BrowserEvents*>> sinks_;
  os::DWORD lastCookie_ = 0;
  // A navigation of ours whose BeforeNavigate2 has already been raised.
  std::string approvedUrl_;
  // The main frame's load failed before it committed.
  bool failedBeforeCommit_ = false;
  // The engine's address of the last document that committed.
  std::string committedUrl_;
};

WebKitBrowser::WebKitBrowser(HWND host, int width, int height, const std::u16string& startUrl) {
  RegisterResourceScheme();
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  pageZoom_ = ScreenDpi() / 96.0;
  webkit_settings_set_zoom_text_only(settings, pageZoom_ == 1.0 ? TRUE : FALSE);
  webkit_web_view_set_zoom_level(view_, pageZoom_);
  // Pages without a charset are read as a Western Windows reads them.
  webkit_settings_set_default_charset(settings, "windows-1252");
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
  for (const char* signal : {"key-press-event", "key-release-event"}) {
    g_signal_connect(view_, signal, G_CALLBACK(OnKey), this);
  }
  for (const char* signal : {"button-press-event", "button-release-event"}) {
    g_signal_connect(view_, signal, G_CALLBACK(OnButton), this);
  }
  g_signal_connect(view_, "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  GtkWidget* widget = GTK_WIDGET(view_);
  gtk_drag_dest_unset(widget);
  gtk_widget_set_size_request(widget, width, height);
  gtk_fixed_put(GTK_FIXED(ClientAreaOf(host)), widget, 0, 0);
  gtk_widget_show(widget);
  Load(EngineUrlOf(startUrl.empty() ? u"about:blank" : startUrl));
}

void WebKitBrowser::Load(const std::string& engineUrl) {
  approvedUrl_ = engineUrl;
  webkit_web_view_load_uri(view_, engineUrl.c_str());
}

HRESULT WebKitBrowser::Navigate(os::LPCWSTR url) {
  if (view_ == nullptr || closed_ || url == nullptr) return os::E_FAIL;
  bool cancel = false;
  FireBeforeNavigate2(url, &cancel);
  // The sink may have closed the control meanwhile.
  if (!cancel && view_ != nullptr && !closed_) Load(EngineUrlOf(url));
  return os::S_OK;
}

bool WebKitBrowser::LocationUrl(os::WCHAR* buffer, os::DWORD bufferChars, os::DWORD* length) {
  if (view_ == nullptr || closed_ || length == nullptr) return false;
  // The whole length, and as much as fits: a caller asks again with more.
  const std::u16string url = committedUrl_.empty() ? u"" : ProgramUrlOf(committedUrl_);
  *length = static_cast<os::DWORD>(url.size());
  if (buffer != nullptr && bufferChars > 0) {
    const std::size_t copied = std::min<std::size_t>(url.size(), bufferChars - 1);
    std::copy_n(url.begin(), copied, buffer);
    buffer[copied] = u'\0';
  }
  return true;
}

HRESULT WebKitBrowser::ExecScript(os::LPCWSTR script) {
  if (view_ == nullptr || closed_) return os::S_FALSE;
  if (script == nullptr) return os::E_INVALIDARG;
  const std::string text = Utf16ToUtf8(script);
  webkit_web_view_evaluate_javascript(view_, text.data(), static_cast<gssize>(text.size()), nullptr,
                                      nullptr, nullptr, ScriptDone, nullptr);
  return os::S_OK;
}

HRESULT WebKitBrowser::SetTextSize(int size) {
  if (size < 0 || size >= static_cast<int>(std::size(kTextZoom))) return os::E_INVALIDARG;
  if (view_ == nullptr || closed_) return os::E_FAIL;
  webkit_web_view_set_zoom_level(view_, pageZoom_ * kTextZoom[size]);
  return os::S_OK;
}

HRESULT WebKitBrowser::Advise(os::BrowserEvents* sink, os::DWORD* cookie) {
  if (sink == nullptr || cookie == nullptr) return os::E_INVALIDARG;
  *cookie = ++lastCookie_;
  sinks_.emplace_back(*cookie, sink);
  return os::S_OK;
}

HRESULT WebKitBrowser::Unadvise(os::DWORD cookie) {
  auto found = std::find_if(sinks_.begin(), sinks_.end(),
                            [cookie](const auto& entry) { return entry.first == cookie; });
  if (found == sinks_.end()) return kConnectENoConnection;
  sinks_.erase(found);
  return os::S_OK;
}

HRESULT WebKitBrowser::Close() {
  if (view_ == nullptr || closed_) return os::S_OK;
  closed_ = true;
  // The page goes (its scripts and timers stop); no event reports it.
  webkit_web_view_stop_loading(view_);
  approvedUrl_ = "about:blank";
  webkit_web_view_load_html(view_, "", nullptr);
  gtk_widget_hide(GTK_WIDGET(view_));
  return os::S_OK;
}

void WebKitBrowser::Resize(int width, int height) {
  if (view_ != nullptr) gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
}

void WebKitBrowser::Focus() {
  if (view_ != nullptr && !closed_) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void WebKitBrowser::Retire() {
  if (view_ == nullptr) return;
  WebKitWebView* view = std::exchange(view_, nullptr);
  closed_ = true;
  g_signal_handlers_disconnect_by_data(view, this);
  webkit_web_view_stop_loading(view);
  gtk_widget_destroy(GTK_WIDGET(view));
}

void WebKitBrowser::FireBeforeNavigate2(const std::u16string& url, bool* cancel) {
  // A sink may drop itself or others while it handles the event.
  const auto sinks = sinks_;
  for (const auto& current : sinks) {
    const bool advised = std::any_of(sinks_.begin(), sinks_.end(), [&](const auto& entry) {
      return entry.first == current.first;
    });
    if (advised) current.second->BeforeNavigate2(url.c_str(), cancel);
  }
}

void WebKitBrowser::FireNewWindow(const std::u16string& url) {
  const auto sinks = sinks_;
  for (const auto& current : sinks) {
    const bool advised = std::any_of(sinks_.begin(), sinks_.end(), [&](const auto& entry) {
      return entry.first == current.first;
    });
    if (advised) current.second->NewWindow(url.c_str());
  }
}

void WebKitBrowser::FireDocumentComplete(const std::u16string& url) {
  const auto sinks = sinks_;
  for (const auto& current : sinks) {
    const bool advised = std::any_of(sinks_.begin(), sinks_.end(), [&](const auto& entry) {
      return entry.first == current.first;
    });
    if (advised) current.second->DocumentComplete(url.c_str());
  }
}

gboolean WebKitBrowser::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
  auto* browser = static_cast<WebKitBrowser*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string engineUrl = uri != nullptr ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !browser->approvedUrl_.empty() &&
      engineUrl == browser->approvedUrl_) {
    browser->approvedUrl_.clear();
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (browser->closed_) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Refused before anyone hears of it, as the Windows host cancels
    // NewWindow2 and NewWindow3.
    webkit_policy_decision_ignore(decision);
    browser->FireNewWindow(ProgramUrlOf(engineUrl));
    return TRUE;
  }
  // The decision must outlive a sink that closes or destroys the control.
  g_object_ref(decision);
  bool cancel = false;
  browser->FireBeforeNavigate2(ProgramUrlOf(engineUrl), &cancel);
  if (cancel || browser->closed_) {
    webkit_policy_decision_ignore(decision);
  } else {
    webkit_policy_decision_use(decision);
  }
  g_object_unref(decision);
  return TRUE;
}

void WebKitBrowser::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* browser = static_cast<WebKitBrowser*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    browser->failedBeforeCommit_ = false;
    return;
  }
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    browser->committedUrl_ = uri != nullptr ? uri : "";
    return;
  }
  if (event != WEBKIT_LOAD_FINISHED || browser->closed_) return;
  if (std::exchange(browser->failedBeforeCommit_, false)) return;
  if (!browser->committedUrl_.empty()) {
    browser->FireDocumentComplete(ProgramUrlOf(browser->committedUrl_));
  }
}

gboolean WebKitBrowser::OnLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar*, GError*,
                                     gpointer self) {
  if (event == WEBKIT_LOAD_STARTED) static_cast<WebKitBrowser*>(self)->failedBeforeCommit_ = true;
  return FALSE;  // the engine shows its error page, unless the load was cancelled
}

// The controls of the host windows, and every control ever made: a retired
// one stays until the process ends.
std::map<HWND, WebKitBrowser*> liveControls;
std::vector<std::unique_ptr<WebKitBrowser>> allControls;
// The host windows that have no control, with the reason.
std::map<HWND, HRESULT> failedHosts;

// The failure VANTOR_BROWSER_ERROR asks the control's creation to have;
// S_OK when it asks for none.
HRESULT RequestedFailure() {
  const char* value = std::getenv("VANTOR_BROWSER_ERROR");
  if (value == nullptr || *value == '\0') return os::S_OK;
  char* rest = nullptr;
  const unsigned long long parsed = std::strtoull(value, &rest, 0);
  if (*rest != '\0' || parsed > 0xFFFFFFFFull) return os::S_OK;
  const auto result = static_cast<HRESULT>(static_cast<std::uint32_t>(parsed));
  return os::FAILED(result) ? result : os::S_OK;
}

os::LRESULT HostWindowProc(HWND window, os::UINT message, os::WPARAM wParam, os::LPARAM lParam) {
  auto live = liveControls.find(window);
  WebKitBrowser* browser = live != liveControls.end() ? live->second : nullptr;
  switch (message) {
    case os::WM_CREATE: {
      const auto* create = reinterpret_cast<const os::CREATESTRUCTW*>(lParam);
      if (const HRESULT failure = RequestedFailure(); os::FAILED(failure)) {
        failedHosts[window] = failure;
        return 0;
      }
      const std::u16string text =
          create->lpszName != nullptr ? std::u16string(create->lpszName) : u"";
      allControls.push_back(std::make_unique<WebKitBrowser>(window, create->cx, create->cy, text));
      liveControls[window] = allControls.back().get();
      return 0;
    }
    case os::WM_SIZE:
      if (browser != nullptr) {
        browser->Resize(static_cast<int>(lParam & 0xFFFF),
                        static_cast<int>((lParam >> 16) & 0xFFFF));
      }
      return 0;
    case os::WM_SETFOCUS:
      if (browser != nullptr) browser->Focus();
      return 0;
    case os::WM_DESTROY:
      if (browser != nullptr) {
        browser->Retire();
        liveControls.erase(live);
      }
      failedHosts.erase(window);
      return 0;
    default:
      return os::desktop::DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

}  // namespace standin

namespace os::desktop {

BOOL RegisterBrowserHostClass(HINSTANCE instance) {
  // The engine itself starts with the first control, so that runs without
  // a display (quiet installs) never touch it.
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = standin::HostWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kBrowserHostClass;
  if (desktop::RegisterClassExW(&windowClass) != 0) return 1;
  // Registered before: the class is there all the same.
  return GetLastError() == os::ERROR_CLASS_ALREADY_EXISTS ? 1 : 0;
}

BrowserControl* BrowserControlOf(HWND hostWindow) {
  auto found = standin::liveControls.find(hostWindow);
  return found != standin::liveControls.end() ? found->second : nullptr;
}

HRESULT BrowserHostError(HWND hostWindow) {
  if (standin::liveControls.count(hostWindow) != 0) return S_OK;
  auto failed = standin::failedHosts.find(hostWindow);
  return failed != standin::failedHosts.end() ? failed->second : E_HANDLE;
}

}  // namespace os::desktop
