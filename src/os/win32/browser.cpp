// The system's web-browser control, hosted in a child window of our own
// class: the window's creation creates the control in place and navigates
// it to the window's text, and the control's DWebBrowserEvents2 reach the
// seam's BrowserEvents.
#include "os/browser.h"

#include <memory>
#include <utility>
#include <vector>

#include <exdisp.h>
#include <exdispid.h>
#include <mshtmdid.h>
#include <mshtmhst.h>
#include <mshtml.h>
#include <ole2.h>
#include <oleauto.h>
#include <windows.h>

#include "os/win32/browser_objects.h"

// winuser.h's TranslateAccelerator macro renamed the COM methods of that
// name while their headers were read (to the A form: this file does not
// define UNICODE); it must not rename the seam's method too.
#undef TranslateAccelerator

namespace {

const wchar_t* Native(os::LPCWSTR text) { return reinterpret_cast<const wchar_t*>(text); }

// A BSTR for the length of a call.
class Bstr {
 public:
  explicit Bstr(const wchar_t* text) : value_(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_;
};

// IHTMLElement3, which the import libraries do not define.
constexpr IID kHtmlElement3 = {
    0x3050f673, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};

// The library that describes the control's events, version 1.0.
constexpr GUID kBrowserTypeLibrary = {
    0xeab22ac0, 0x30c1, 0x11cf, {0xa7, 0xeb, 0x00, 0x00, 0xc0, 0x5b, 0xae, 0x0b}};

// An event argument as text: the control passes the URL as a reference to a
// VARIANT that holds a BSTR; whatever else comes is converted the way
// VariantChangeType converts it, and is empty text when it cannot be.
class ArgumentText {
 public:
  explicit ArgumentText(const VARIANT& argument) {
    VariantInit(&text_);
    const VARIANT* value = &argument;
    if (value->vt == (VT_BYREF | VT_VARIANT)) value = value->pvarVal;
    if (value == nullptr ||
        FAILED(VariantChangeType(&text_, const_cast<VARIANT*>(value), 0, VT_BSTR))) {
      VariantClear(&text_);
    }
  }
  ~ArgumentText() { VariantClear(&text_); }
  ArgumentText(const ArgumentText&) = delete;
  ArgumentText& operator=(const ArgumentText&) = delete;

  os::LPCWSTR get() const {
    const wchar_t* text = text_.vt == VT_BSTR && text_.bstrVal != nullptr ? text_.bstrVal : L"";
    return reinterpret_cast<os::LPCWSTR>(text);
  }

 private:
  VARIANT text_;
};

// Hands the control's events to the seam's receiver. The connection holds
// it without owning it: the host keeps it until the host itself goes.
class EventSink final : public IDispatch {
 public:
  explicit EventSink(os::BrowserEvents* events) : events_(events) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, DIID_DWebBrowserEvents2)) {
      *object = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // The events' types are the control's own, from its registered library.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ITypeLib* library = nullptr;
    HRESULT result = LoadRegTypeLib(kBrowserTypeLibrary, 1, 0, locale, &library);
    if (FAILED(result)) return result;
    result = library->GetTypeInfoOfGuid(DIID_DWebBrowserEvents2, info);
    library->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    ITypeInfo* info = nullptr;
    HRESULT result = GetTypeInfo(0, locale, &info);
    if (FAILED(result)) return result;
    result = DispGetIDsOfNames(info, names, count, ids);
    info->Release();
    return result;
  }

  // The arguments arrive last first: BeforeNavigate2(pDisp, URL, Flags,
  // TargetFrameName, PostData, Headers, Cancel) has its URL at 5 and Cancel
  // at 0; DocumentComplete(pDisp, URL) its URL at 0; NewWindow2(ppDisp,
  // Cancel) Cancel at 0; NewWindow3(ppDisp, Cancel, dwFlags, bstrUrlContext,
  // bstrUrl) Cancel at 3 and the URL at 0. An event whose arguments are not
  // of that shape is not one the control sent, and is dropped.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    if (params == nullptr || params->rgvarg == nullptr || events_ == nullptr) return S_OK;
    if (id == DISPID_BEFORENAVIGATE2 && params->cArgs == 7) {
      const VARIANT& cancel = params->rgvarg[0];
      if (cancel.vt != (VT_BYREF | VT_BOOL) || cancel.pboolVal == nullptr) return S_OK;
      const ArgumentText url(params->rgvarg[5]);
      bool cancelled = false;
      events_->BeforeNavigate2(url.get(), &cancelled);
      // Left untouched unless this handler stops the navigation.
      if (cancelled) *cancel.pboolVal = VARIANT_TRUE;
    } else if (id == DISPID_DOCUMENTCOMPLETE && params->cArgs == 2) {
      const ArgumentText url(params->rgvarg[0]);
      events_->DocumentComplete(url.get());
    } else if (id == DISPID_NEWWINDOW2 && params->cArgs == 2) {
      if (Refuse(params->rgvarg[0])) events_->NewWindow(reinterpret_cast<os::LPCWSTR>(L""));
    } else if (id == DISPID_NEWWINDOW3 && params->cArgs == 5) {
      if (Refuse(params->rgvarg[3])) {
        const ArgumentText url(params->rgvarg[0]);
        events_->NewWindow(url.get());
      }
    }
    return S_OK;
  }

 private:
  // The window is never made: whatever opened it (a link aimed at a new
  // window, a shift-click, Ctrl+N, window.open) would start a browser with
  // this process's token. False when cancel is not the control's flag.
  static bool Refuse(const VARIANT& cancel) {
    if (cancel.vt != (VT_BYREF | VT_BOOL) || cancel.pboolVal == nullptr) return false;
    *cancel.pboolVal = VARIANT_TRUE;
    return true;
  }

  os::BrowserEvents* events_;
};

// What the host asks of the pages' document: a dialog's look without 3D
// border, drawn on screen, themed controls (DOCHOSTUIFLAG_DIALOG |
// NO3DBORDER | DISABLE_OFFSCREEN | THEME, 0x00040045), and pages zoomed to
// the system's DPI (DPI_AWARE): the program declares itself DPI-aware and
// sizes the window in scaled pixels, so the pages must grow with it.
constexpr DWORD kHostUiFlags = 0x00040045 | 0x40000000;

// What the pages' document may download and run (the ambient
// DISPID_AMBIENT_DLCONTROL): images and script, no Java applets, no ActiveX
// controls downloaded or run, no behaviours, no client pull (a page's own
// refresh or redirect). The pages are ours and need nothing more.
constexpr DWORD kDownloadControl = DLCTL_DLIMAGES | DLCTL_NO_JAVA | DLCTL_NO_RUNACTIVEXCTLS |
                                   DLCTL_NO_DLACTIVEXCTLS | DLCTL_NO_BEHAVIORS |
                                   DLCTL_NO_CLIENTPULL;

// The command group in which the document asks its host about script
// errors (CGID_DocHostCommandHandler).
constexpr GUID kDocHostCommandHandler = {
    0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};

// The container: the client site, in-place frame and document host the
// control asks for, and the seam's BrowserControl over the control it holds.
class Host final : public IOleClientSite,
                   public IOleInPlaceSite,
                   public IOleInPlaceFrame,
                   public IDocHostUIHandler,
                   public IDispatch,
                   public IOleCommandTarget,
                   public os::BrowserControl {
 public:
  explicit Host(HWND window) : window_(window) {}

  // Creates the control in place; false when it cannot be, with the reason
  // kept for Error().
  bool Create() {
    // In-place activation needs OLE, not only COM, on this thread.
    error_ = OleInitialize(nullptr);
    if (FAILED(error_)) return false;
    oleInitialized_ = true;
    error_ = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                              reinterpret_cast<void**>(&object_));
    if (FAILED(error_)) {
      object_ = nullptr;
      return false;
    }
    object_->SetClientSite(static_cast<IOleClientSite*>(this));
    RECT rect{};
    GetClientRect(window_, &rect);
    error_ = object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(this),
                             0, window_, &rect);
    if (FAILED(error_)) return false;
    error_ = object_->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser_));
    if (FAILED(error_)) {
      browser_ = nullptr;
      return false;
    }
    // Nothing dragged onto the window loads in it.
    browser_->put_RegisterAsDropTarget(VARIANT_FALSE);
    error_ = S_OK;
    return true;
  }

  // S_OK when the control is there, else why it is not.
  HRESULT Error() const { return browser_ != nullptr ? S_OK : error_; }

  // Lets go of the control and every event subscription.
  void Destroy() {
    for (auto& [cookie, sink] : sinks_) {
      if (IConnectionPoint* point = EventsPoint()) {
        point->Unadvise(cookie);
        point->Release();
      }
      retired_.push_back(std::move(sink));
    }
    sinks_.clear();
    if (browser_ != nullptr) {
      browser_->Release();
      browser_ = nullptr;
    }
    if (object_ != nullptr) {
      if (!closed_) object_->Close(OLECLOSE_NOSAVE);
      object_->SetClientSite(nullptr);
      object_->Release();
      object_ = nullptr;
    }
    if (std::exchange(oleInitialized_, false)) OleUninitialize();
  }

  void Resize() {
    if (object_ == nullptr) return;
    IOleInPlaceObject* inPlace = nullptr;
    if (SUCCEEDED(
            object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
      RECT rect{};
      GetClientRect(window_, &rect);
      inPlace->SetObjectRects(&rect, &rect);
      inPlace->Release();
    }
  }

  void Focus() {
    if (object_ == nullptr) return;
    RECT rect{};
    GetClientRect(window_, &rect);
    object_->DoVerb(OLEIVERB_UIACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0, window_,
                    &rect);
  }

  bool HasControl() const { return browser_ != nullptr; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
      *object = static_cast<IOleClientSite*>(this);
    } else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite)) {
      *object = static_cast<IOleInPlaceSite*>(this);
    } else if (IsEqualIID(iid, IID_IOleInPlaceUIWindow) || IsEqualIID(iid, IID_IOleInPlaceFrame)) {
      *object = static_cast<IOleInPlaceFrame*>(this);
    } else if (IsEqualIID(iid, IID_IDocHostUIHandler)) {
      *object = static_cast<IDocHostUIHandler*>(this);
    } else if (IsEqualIID(iid, IID_IDispatch)) {
      *object = static_cast<IDispatch*>(this);
    } else if (IsEqualIID(iid, IID_IOleCommandTarget)) {
      *object = static_cast<IOleCommandTarget*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0) delete this;
    return refs;
  }

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker != nullptr) *moniker = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
    if (container != nullptr) *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = window_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(WINBOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                             LPRECT position, LPRECT clip,
                                             LPOLEINPLACEFRAMEINFO info) override {
    if (frame != nullptr) {
      *frame = static_cast<IOleInPlaceFrame*>(this);
      AddRef();
    }
    if (doc != nullptr) *doc = nullptr;
    RECT rect{};
    GetClientRect(window_, &rect);
    if (position != nullptr) *position = rect;
    if (clip != nullptr) *clip = rect;
    if (info != nullptr) {
      info->fMDIApp = FALSE;
      info->hwndFrame = GetParent(window_) != nullptr ? GetParent(window_) : window_;
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override {
    Resize();
    return S_OK;
  }

  // IOleInPlaceUIWindow and IOleInPlaceFrame: no menus, toolbars or status
  // bar to share.
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override {
    return INPLACE_E_NOTOOLSPACE;
  }
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE TranslateAcceleratorA(LPMSG, WORD) override { return S_FALSE; }

  // IDocHostUIHandler: the pages are the whole user interface. No menu of
  // any kind, no UI of the host's own, keys left to the control.
  HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) override {
    if (info == nullptr) return E_POINTER;
    info->cbSize = sizeof *info;
    info->dwFlags = kHostUiFlags;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                   IOleInPlaceFrame*, IOleInPlaceUIWindow*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE HideUI() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UpdateUI() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, WINBOOL) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TranslateAcceleratorA(LPMSG, const GUID*, DWORD) override {
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    if (key != nullptr) *key = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget** target) override {
    // The control registers none (RegisterAsDropTarget off); should it ask
    // all the same, it gets no other.
    if (target != nullptr) *target = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** external) override {
    if (external != nullptr) *external = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, LPWSTR, LPWSTR* translated) override {
    if (translated != nullptr) *translated = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject** filtered) override {
    if (filtered != nullptr) *filtered = nullptr;
    return S_FALSE;
  }

  // IDispatch: the container's ambient properties. Only the download
  // control is answered; the control keeps its defaults for the rest.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != DISPID_AMBIENT_DLCONTROL || (flags & DISPATCH_PROPERTYGET) == 0) {
      return DISP_E_MEMBERNOTFOUND;
    }
    if (result == nullptr) return E_POINTER;
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = static_cast<LONG>(kDownloadControl);
    return S_OK;
  }

  // IOleCommandTarget: a script error in a page is the host's to handle. It
  // shows no box and lets the page's scripts run on; every other command
  // is left to the control.
  HRESULT STDMETHODCALLTYPE QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override {
    return OLECMDERR_E_UNKNOWNGROUP;
  }
  HRESULT STDMETHODCALLTYPE Exec(const GUID* group, DWORD command, DWORD, VARIANT*,
                                 VARIANT* out) override {
    if (group == nullptr || !IsEqualGUID(*group, kDocHostCommandHandler)) {
      return OLECMDERR_E_UNKNOWNGROUP;
    }
    if (command != OLECMDID_SHOWSCRIPTERROR) return OLECMDERR_E_NOTSUPPORTED;
    if (out != nullptr) {
      VariantInit(out);
      out->vt = VT_BOOL;
      out->boolVal = VARIANT_TRUE;
    }
    return S_OK;
  }

  // os::BrowserControl
  os::HRESULT Navigate(os::LPCWSTR url) override {
    if (browser_ == nullptr) return E_FAIL;
    Bstr address(Native(url));
    VARIANT target;
    VariantInit(&target);
    target.vt = VT_BSTR;
    target.bstrVal = address.get();
    VARIANT empty;
    VariantInit(&empty);
    return browser_->Navigate2(&target, &empty, &empty, &empty, &empty);
  }

  bool LocationUrl(os::WCHAR* buffer, os::DWORD bufferChars, os::DWORD* length) override {
    if (browser_ == nullptr) return false;
    BSTR location = nullptr;
    if (FAILED(browser_->get_LocationURL(&location))) return false;
    const UINT chars = SysStringLen(location);
    if (length != nullptr) *length = chars;
    if (bufferChars > 0) {
      const UINT copied = chars < bufferChars ? chars : bufferChars - 1;
      for (UINT i = 0; i < copied; ++i) buffer[i] = static_cast<os::WCHAR>(location[i]);
      buffer[copied] = u'\0';
    }
    SysFreeString(location);
    return true;
  }

  os::HRESULT ExecScript(os::LPCWSTR script) override {
    if (browser_ == nullptr) return E_FAIL;
    IDispatch* document = nullptr;
    if (FAILED(browser_->get_Document(&document)) || document == nullptr) return S_FALSE;
    IHTMLDocument2* html = nullptr;
    HRESULT result = document->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&html));
    document->Release();
    if (FAILED(result) || html == nullptr) return S_FALSE;
    IDispatch* scripting = nullptr;
    result = html->get_Script(&scripting);
    html->Release();
    if (FAILED(result) || scripting == nullptr) return S_FALSE;
    IHTMLWindow2* page = nullptr;
    result = scripting->QueryInterface(IID_IHTMLWindow2, reinterpret_cast<void**>(&page));
    scripting->Release();
    if (FAILED(result) || page == nullptr) return S_FALSE;
    Bstr code(Native(script));
    VARIANT ignored;
    VariantInit(&ignored);
    // No language: the page's own default runs it.
    result = page->execScript(code.get(), nullptr, &ignored);
    VariantClear(&ignored);
    page->Release();
    return result;
  }

  os::HRESULT SetTextSize(int size) override {
    if (browser_ == nullptr) return E_FAIL;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = size;
    return browser_->ExecWB(OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &value, nullptr);
  }

  os::HRESULT TranslateAccelerator(const os::MSG* message) override {
    if (browser_ == nullptr || message == nullptr) return S_FALSE;
    const MSG& native = *reinterpret_cast<const MSG*>(message);
    // Only Backspace needs to know where the focus is.
    const bool backspace = native.message == WM_KEYDOWN && native.wParam == VK_BACK;
    if (os::win32::IsHistoryInput(native, backspace && FocusInTextField())) return S_OK;
    if (os::win32::IsCommandInput(native, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0)) {
      return S_OK;
    }
    IOleInPlaceActiveObject* active = nullptr;
    if (FAILED(browser_->QueryInterface(IID_IOleInPlaceActiveObject,
                                        reinterpret_cast<void**>(&active)))) {
      return S_FALSE;
    }
    MSG copy = native;
    const HRESULT result = active->TranslateAcceleratorA(&copy);
    active->Release();
    return result;
  }

  os::HRESULT Advise(os::BrowserEvents* events, os::DWORD* cookie) override {
    IConnectionPoint* point = EventsPoint();
    if (point == nullptr) return E_FAIL;
    auto sink = std::make_unique<EventSink>(events);
    DWORD issued = 0;
    const HRESULT result = point->Advise(sink.get(), &issued);
    point->Release();
    if (FAILED(result)) return result;
    sinks_.emplace_back(issued, std::move(sink));
    if (cookie != nullptr) *cookie = issued;
    return S_OK;
  }

  os::HRESULT Unadvise(os::DWORD cookie) override {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->first != cookie) continue;
      HRESULT result = E_FAIL;
      if (IConnectionPoint* point = EventsPoint()) {
        result = point->Unadvise(cookie);
        point->Release();
      }
      // Kept until the host goes: the control may still be inside one of
      // its calls.
      retired_.push_back(std::move(it->second));
      sinks_.erase(it);
      return result;
    }
    return CONNECT_E_NOCONNECTION;
  }

  os::HRESULT Close() override {
    if (object_ == nullptr) return E_FAIL;
    closed_ = true;
    return object_->Close(OLECLOSE_NOSAVE);
  }

 private:
  // Whether the page's focused element takes typed text: a text area, an
  // input field other than the button-like ones, or editable content.
  bool FocusInTextField() {
    IDispatch* document = nullptr;
    if (FAILED(browser_->get_Document(&document)) || document == nullptr) return false;
    IHTMLDocument2* html = nullptr;
    document->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&html));
    document->Release();
    if (html == nullptr) return false;
    IHTMLElement* element = nullptr;
    html->get_activeElement(&element);
    html->Release();
    if (element == nullptr) return false;
    bool text = false;
    BSTR tag = nullptr;
    if (SUCCEEDED(element->get_tagName(&tag)) && tag != nullptr) {
      if (lstrcmpiW(tag, L"TEXTAREA") == 0) {
        text = true;
      } else if (lstrcmpiW(tag, L"INPUT") == 0) {
        IHTMLInputElement* input = nullptr;
        element->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&input));
        BSTR type = nullptr;
        if (input != nullptr && SUCCEEDED(input->get_type(&type))) {
          text = true;
          for (const wchar_t* buttonLike :
               {L"button", L"checkbox", L"radio", L"submit", L"reset", L"image", L"hidden"}) {
            if (type != nullptr && lstrcmpiW(type, buttonLike) == 0) text = false;
          }
        }
        SysFreeString(type);
        if (input != nullptr) input->Release();
      }
    }
    SysFreeString(tag);
    if (!text) {
      IHTMLElement3* editable = nullptr;
      element->QueryInterface(kHtmlElement3, reinterpret_cast<void**>(&editable));
      VARIANT_BOOL isEditable = VARIANT_FALSE;
      if (editable != nullptr && SUCCEEDED(editable->get_isContentEditable(&isEditable))) {
        text = isEditable != VARIANT_FALSE;
      }
      if (editable != nullptr) editable->Release();
    }
    element->Release();
    return text;
  }

  IConnectionPoint* EventsPoint() {
    if (browser_ == nullptr) return nullptr;
    IConnectionPointContainer* container = nullptr;
    if (FAILED(browser_->QueryInterface(IID_IConnectionPointContainer,
                                        reinterpret_cast<void**>(&container)))) {
      return nullptr;
    }
    IConnectionPoint* point = nullptr;
    container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point);
    container->Release();
    return point;
  }

  LONG refs_ = 1;
  HWND window_;
  IOleObject* object_ = nullptr;
  IWebBrowser2* browser_ = nullptr;
  bool closed_ = false;
  HRESULT error_ = E_FAIL;
  bool oleInitialized_ = false;
  std::vector<std::pair<DWORD, std::unique_ptr<EventSink>>> sinks_;
  std::vector<std::unique_ptr<EventSink>> retired_;
};

Host* HostOf(HWND window) {
  return reinterpret_cast<Host*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The host of a window of the host class; null for any other window.
Host* HostOfHostWindow(HWND window) {
  wchar_t className[64] = {};
  if (window == nullptr || GetClassNameW(window, className, 64) == 0 ||
      lstrcmpW(className, Native(os::kBrowserHostClass)) != 0) {
    return nullptr;
  }
  return HostOf(window);
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      auto* host = new Host(window);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
      // Without its control the host window stays, empty, and tells why
      // (BrowserHostError).
      if (host->Create()) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (create->lpszName != nullptr && create->lpszName[0] != L'\0') {
          host->Navigate(reinterpret_cast<os::LPCWSTR>(create->lpszName));
        }
      }
      return 0;
    }
    case WM_SIZE:
      if (Host* host = HostOf(window)) host->Resize();
      return 0;
    case WM_SETFOCUS:
      if (Host* host = HostOf(window)) host->Focus();
      return 0;
    case WM_ERASEBKGND:
      if (Host* host = HostOf(window); host != nullptr && host->HasControl()) return 1;
      break;
    case WM_DESTROY:
      if (Host* host = HostOf(window)) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        host->Destroy();
        host->Release();
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

namespace os::win32 {

bool IsHistoryInput(const ::MSG& message, bool focusInTextField) {
  constexpr LPARAM kAltDown = LPARAM{1} << 29;
  switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      switch (message.wParam) {
        case VK_BACK:
          return !focusInTextField;
        case VK_LEFT:
        case VK_RIGHT:
          return message.message == WM_SYSKEYDOWN && (message.lParam & kAltDown) != 0;
        case VK_BROWSER_BACK:
        case VK_BROWSER_FORWARD:
          return true;
        default:
          return false;
      }
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK: {
      // Up as well as down: the system turns the button's release into the
      // command that goes back.
      const WORD button = HIWORD(message.wParam);
      return button == XBUTTON1 || button == XBUTTON2;
    }
    default:
      return false;
  }
}

bool IsCommandInput(const ::MSG& message, bool controlDown, bool altDown) {
  if (message.message == WM_MOUSEWHEEL) {
    return (GET_KEYSTATE_WPARAM(message.wParam) & MK_CONTROL) != 0;
  }
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  constexpr LPARAM kAltDown = LPARAM{1} << 29;
  altDown = altDown || (message.message == WM_SYSKEYDOWN && (message.lParam & kAltDown) != 0);
  switch (message.wParam) {
    case VK_F3:
    case VK_F5:
    case VK_F11:
    case VK_F12:
    case VK_BROWSER_REFRESH:
    case VK_BROWSER_SEARCH:
    case VK_BROWSER_FAVORITES:
    case VK_BROWSER_HOME:
      return true;
    case VK_HOME:
      return altDown && !controlDown;
    default:
      break;
  }
  // Ctrl with Alt is AltGr on many keyboards, which types text.
  if (!controlDown || altDown) return false;
  switch (message.wParam) {
    case 'B':  // organise favourites
    case 'D':  // add a favourite
    case 'E':  // search
    case 'F':  // find
    case 'H':  // history
    case 'I':  // favourites
    case 'J':  // feeds, downloads
    case 'K':  // duplicate the tab
    case 'L':  // open an address
    case 'N':  // new window
    case 'O':  // open an address
    case 'P':  // print
    case 'R':  // reload
    case 'S':  // save the page
    case 'T':  // new tab
    case 'W':  // close the window
    case '0':
    case VK_NUMPAD0:
    case VK_OEM_PLUS:
    case VK_OEM_MINUS:
    case VK_ADD:
    case VK_SUBTRACT:
      return true;
    default:
      return false;
  }
}

::IDispatch* NewEventSink(os::BrowserEvents* events) { return new EventSink(events); }

void DeleteEventSink(::IDispatch* sink) { delete static_cast<EventSink*>(sink); }

::IOleClientSite* NewHostSite(::HWND window) { return new Host(window); }

}  // namespace os::win32

namespace os {

BOOL RegisterBrowserHostClass(HINSTANCE instance) {
  ::WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = HostProc;
  windowClass.hInstance = reinterpret_cast<::HINSTANCE>(instance);
  windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<const wchar_t*>(IDC_ARROW));
  windowClass.lpszClassName = Native(kBrowserHostClass);
  if (::RegisterClassExW(&windowClass) != 0) return TRUE;
  return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS ? TRUE : FALSE;
}

BrowserControl* BrowserControlOf(HWND hostWindow) {
  ::Host* host = ::HostOfHostWindow(reinterpret_cast<::HWND>(hostWindow));
  return host != nullptr && host->HasControl() ? host : nullptr;
}

HRESULT BrowserHostError(HWND hostWindow) {
  const ::Host* host = ::HostOfHostWindow(reinterpret_cast<::HWND>(hostWindow));
  return host != nullptr ? host->Error() : E_HANDLE;
}

}  // namespace os
