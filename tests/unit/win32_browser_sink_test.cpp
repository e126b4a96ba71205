// The container's DWebBrowserEvents2 sink, called the way the browser
// control calls it: QueryInterface and the reference counts, Invoke with the
// arguments built as the control builds them (last first, the URL behind a
// VARIANT reference, Cancel as a VARIANT_BOOL reference), and arguments the
// control never sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/browser.h"
#include "support/fake_browser.h"
#include "support/scratch.h"
#include "support/scripted_wizard.h"
#include "support/text.h"
#include "wizard/browser_primitives.h"
#include "wizard/wizard.h"
// The platform headers last: they turn many of the seam's names into macros.
#include <exdisp.h>
#include <exdispid.h>
#include <oleauto.h>

#include "os/win32/browser_objects.h"

namespace vt {
namespace {

using vt::test::Narrow;

// Records the events; cancels BeforeNavigate2 when told to.
class RecordingEvents : public os::BrowserEvents {
 public:
  void BeforeNavigate2(os::LPCWSTR url, bool* cancel) override {
    before.emplace_back(url);
    if (cancelNext) *cancel = true;
  }
  void DocumentComplete(os::LPCWSTR url) override { complete.emplace_back(url); }
  void NewWindow(os::LPCWSTR url) override { windows.emplace_back(url); }

  bool cancelNext = false;
  std::vector<std::u16string> before;
  std::vector<std::u16string> complete;
  std::vector<std::u16string> windows;
};

// NewWindow2(ppDisp, Cancel) and NewWindow3(ppDisp, Cancel, dwFlags,
// bstrUrlContext, bstrUrl) as the control lays them out, last first:
// Cancel at 0 and 3, NewWindow3's URL a plain BSTR at 0.
class NewWindowArguments {
 public:
  NewWindowArguments(DISPID event, const wchar_t* url) : args_(event == DISPID_NEWWINDOW2 ? 2 : 5) {
    for (VARIANT& value : args_) VariantInit(&value);
    const std::size_t cancelAt = args_.size() == 2 ? 0 : 3;
    args_[cancelAt].vt = VT_BYREF | VT_BOOL;
    args_[cancelAt].pboolVal = &cancel_;
    args_.back().vt = VT_BYREF | VT_DISPATCH;
    args_.back().ppdispVal = &window_;
    if (args_.size() == 5) {
      args_[0].vt = VT_BSTR;
      args_[0].bstrVal = SysAllocString(url);
      args_[1].vt = VT_BSTR;
      args_[1].bstrVal = SysAllocString(L"res://c:\\temp\\setup.exe/vtinstall.htm");
      args_[2].vt = VT_UI4;
      args_[2].ulVal = 0x2;  // NWMF_FIRST: the user asked for it
    }
    params_.rgvarg = args_.data();
    params_.cArgs = static_cast<UINT>(args_.size());
  }
  NewWindowArguments(const NewWindowArguments&) = delete;
  NewWindowArguments& operator=(const NewWindowArguments&) = delete;
  ~NewWindowArguments() {
    if (args_.size() == 5) {
      VariantClear(&args_[0]);
      VariantClear(&args_[1]);
    }
  }

  DISPPARAMS* params() { return &params_; }
  VARIANT& arg(int index) { return args_.at(index); }
  VARIANT_BOOL cancel() const { return cancel_; }
  IDispatch* window() const { return window_; }

 private:
  std::vector<VARIANT> args_;
  VARIANT_BOOL cancel_ = VARIANT_FALSE;
  IDispatch* window_ = nullptr;
  DISPPARAMS params_{};
};

// The arguments of one event, as the control lays them out, last first:
// BeforeNavigate2(pDisp, URL, Flags, TargetFrameName, PostData, Headers,
// Cancel) has Cancel at 0 and the URL at 5; DocumentComplete(pDisp, URL) the
// URL at 0. The URL is a reference to a VARIANT holding a BSTR.
class EventArguments {
 public:
  EventArguments(DISPID event, const wchar_t* url, VARIANT_BOOL cancel = VARIANT_FALSE)
      : args_(event == DISPID_BEFORENAVIGATE2 ? 7 : 2), cancel_(cancel) {
    for (VARIANT& value : args_) VariantInit(&value);
    VariantInit(&empty_);
    VariantInit(&url_);
    url_.vt = VT_BSTR;
    url_.bstrVal = SysAllocString(url);
    const std::size_t urlAt = args_.size() == 7 ? 5 : 0;
    args_[urlAt].vt = VT_BYREF | VT_VARIANT;
    args_[urlAt].pvarVal = &url_;
    args_.back().vt = VT_DISPATCH;
    args_.back().pdispVal = nullptr;
    if (args_.size() == 7) {
      args_[0].vt = VT_BYREF | VT_BOOL;
      args_[0].pboolVal = &cancel_;
      for (int i : {1, 2, 3, 4}) {
        args_[i].vt = VT_BYREF | VT_VARIANT;
        args_[i].pvarVal = &empty_;
      }
    }
    params_.rgvarg = args_.data();
    params_.cArgs = static_cast<UINT>(args_.size());
  }
  EventArguments(const EventArguments&) = delete;
  EventArguments& operator=(const EventArguments&) = delete;
  ~EventArguments() { VariantClear(&url_); }

  DISPPARAMS* params() { return &params_; }
  VARIANT& arg(int index) { return args_.at(index); }
  VARIANT& url() { return url_; }
  VARIANT_BOOL cancel() const { return cancel_; }

 private:
  std::vector<VARIANT> args_;
  VARIANT url_;
  VARIANT empty_;
  VARIANT_BOOL cancel_;
  DISPPARAMS params_{};
};

class BrowserSink : public ::testing::Test {
 protected:
  BrowserSink() : sink_(os::win32::NewEventSink(&events_)) {}
  ~BrowserSink() override { os::win32::DeleteEventSink(sink_); }

  HRESULT Invoke(DISPID id, DISPPARAMS* params) {
    VARIANT result;
    VariantInit(&result);
    return sink_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params, &result,
                         nullptr, nullptr);
  }

  RecordingEvents events_;
  IDispatch* sink_;
};

TEST_F(BrowserSink, AnswersForItselfAndTheEventsInterfaceOnly) {
  const struct {
    const IID* iid;
    const char* name;
    HRESULT expected;
  } cases[] = {
      {&IID_IUnknown, "IUnknown", S_OK},
      {&IID_IDispatch, "IDispatch", S_OK},
      {&DIID_DWebBrowserEvents2, "DWebBrowserEvents2", S_OK},
      {&IID_NULL, "IID_NULL", E_NOINTERFACE},
      {&DIID_DWebBrowserEvents, "DWebBrowserEvents", E_NOINTERFACE},
      {&IID_IWebBrowser2, "IWebBrowser2", E_NOINTERFACE},
      {&IID_IConnectionPoint, "IConnectionPoint", E_NOINTERFACE},
      {&IID_IOleClientSite, "IOleClientSite", E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    void* object = reinterpret_cast<void*>(0x5A5A5A5A);
    EXPECT_EQ(sink_->QueryInterface(*c.iid, &object), c.expected) << c.name;
    EXPECT_EQ(object, c.expected == S_OK ? static_cast<void*>(sink_) : nullptr) << c.name;
  }
  EXPECT_EQ(sink_->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
}

TEST_F(BrowserSink, IsNotReferenceCountedAndOutlivesEveryRelease) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sink_->AddRef(), 1u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sink_->Release(), 1u);
  // Still there after more releases than references.
  EventArguments arguments(DISPID_DOCUMENTCOMPLETE, L"res://c:\\setup.exe/vtinstall.htm");
  EXPECT_EQ(Invoke(DISPID_DOCUMENTCOMPLETE, arguments.params()), S_OK);
  EXPECT_EQ(events_.complete.size(), 1u);
}

TEST_F(BrowserSink, DescribesItselfWithTheControlsTypeLibrary) {
  UINT count = 7;
  EXPECT_EQ(sink_->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ITypeInfo* info = nullptr;
  ASSERT_EQ(sink_->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  EXPECT_TRUE(IsEqualGUID(attributes->guid, DIID_DWebBrowserEvents2));
  info->ReleaseTypeAttr(attributes);
  info->Release();
  // The names the control's events are known by lead to their ids.
  OLECHAR name[] = L"BeforeNavigate2";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  EXPECT_EQ(sink_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  EXPECT_EQ(id, DISPID_BEFORENAVIGATE2);
  EXPECT_EQ(sink_->GetTypeInfo(1, LOCALE_USER_DEFAULT, &info), DISP_E_BADINDEX);
}

TEST_F(BrowserSink, BeforeNavigate2DeliversTheUrlAndSetsCancelOnlyWhenAsked) {
  const wchar_t* urls[] = {
      L"res://c:\\temp\\setup.exe/vtinstall.htm",
      L"res://c:\\program files\\t\u00e9st\\setup.exe__sys1",
      L"http://toolbar.vantor.example/faq.html?a=1&b=%20",
      L"",
  };
  for (const wchar_t* url : urls) {
    for (bool cancels : {false, true}) {
      events_.before.clear();
      events_.cancelNext = cancels;
      EventArguments arguments(DISPID_BEFORENAVIGATE2, url);
      EXPECT_EQ(Invoke(DISPID_BEFORENAVIGATE2, arguments.params()), S_OK);
      ASSERT_EQ(events_.before.size(), 1u);
      EXPECT_EQ(events_.before[0], std::u16string(reinterpret_cast<const char16_t*>(url)))
          << Narrow(events_.before[0]);
      EXPECT_EQ(arguments.cancel(), cancels ? VARIANT_TRUE : VARIANT_FALSE);
    }
  }
  // A navigation another handler has already stopped stays stopped.
  events_.cancelNext = false;
  EventArguments stopped(DISPID_BEFORENAVIGATE2, L"res://x/vtinstall2.htm", VARIANT_TRUE);
  Invoke(DISPID_BEFORENAVIGATE2, stopped.params());
  EXPECT_EQ(stopped.cancel(), VARIANT_TRUE);
  EXPECT_TRUE(events_.complete.empty());
}

// A page's request for a window is refused whatever the receiver does, and
// the receiver hears of it with the address where the control gives one.
TEST_F(BrowserSink, EveryNewWindowIsCancelledAndReported) {
  const struct {
    const char* what;
    DISPID id;
    const wchar_t* url;
    const char* reported;
  } cases[] = {
      {"NewWindow2", DISPID_NEWWINDOW2, nullptr, ""},
      {"NewWindow3, a web page", DISPID_NEWWINDOW3, L"http://toolbar.vantor.example/faq.html",
       "http://toolbar.vantor.example/faq.html"},
      {"NewWindow3, a command of ours", DISPID_NEWWINDOW3, L"res://c:\\temp\\setup.exe__install",
       "res://c:\\temp\\setup.exe__install"},
      {"NewWindow3, no address", DISPID_NEWWINDOW3, L"", ""},
  };
  for (const auto& c : cases) {
    events_.windows.clear();
    NewWindowArguments arguments(c.id, c.url);
    EXPECT_EQ(Invoke(c.id, arguments.params()), S_OK) << c.what;
    EXPECT_EQ(arguments.cancel(), VARIANT_TRUE) << c.what;
    EXPECT_EQ(arguments.window(), nullptr) << c.what;
    ASSERT_EQ(events_.windows.size(), 1u) << c.what;
    EXPECT_EQ(Narrow(events_.windows[0]), c.reported) << c.what;
  }
  // Not the control's shape: nothing to cancel, nothing reported.
  events_.windows.clear();
  NewWindowArguments shortOne(DISPID_NEWWINDOW3, L"http://x.example/");
  shortOne.params()->cArgs = 4;
  Invoke(DISPID_NEWWINDOW3, shortOne.params());
  NewWindowArguments byValue(DISPID_NEWWINDOW2, nullptr);
  byValue.arg(0).vt = VT_BOOL;
  Invoke(DISPID_NEWWINDOW2, byValue.params());
  EXPECT_TRUE(events_.windows.empty());
  EXPECT_TRUE(events_.before.empty());
}

TEST_F(BrowserSink, DocumentCompleteDeliversTheUrl) {
  EventArguments arguments(DISPID_DOCUMENTCOMPLETE, L"res://c:\\temp\\setup.exe/vtinstall4.htm");
  EXPECT_EQ(Invoke(DISPID_DOCUMENTCOMPLETE, arguments.params()), S_OK);
  ASSERT_EQ(events_.complete.size(), 1u);
  EXPECT_EQ(Narrow(events_.complete[0]), "res://c:\\temp\\setup.exe/vtinstall4.htm");
  EXPECT_TRUE(events_.before.empty());
}

TEST_F(BrowserSink, UrlsInOtherFormsAreConvertedAndUnconvertibleOnesAreEmpty) {
  struct Case {
    const char* what;
    void (*shape)(EventArguments&);
    const char* expected;
  };
  const Case cases[] = {
      {"a plain BSTR",
       [](EventArguments& a) {
         a.arg(5) = a.url();  // the same BSTR, not a reference to it
       },
       "res://a/b.htm"},
      {"a reference to a number",
       [](EventArguments& a) {
         SysFreeString(a.url().bstrVal);
         a.url().vt = VT_I4;
         a.url().lVal = 250;
       },
       "250"},
      {"a null reference", [](EventArguments& a) { a.arg(5).pvarVal = nullptr; }, ""},
      {"a null BSTR",
       [](EventArguments& a) {
         SysFreeString(a.url().bstrVal);
         a.url().bstrVal = nullptr;
       },
       ""},
      {"an unconvertible type",
       [](EventArguments& a) {
         SysFreeString(a.url().bstrVal);
         a.url().vt = VT_ERROR;
         a.url().scode = DISP_E_PARAMNOTFOUND;
       },
       ""},
  };
  for (const Case& c : cases) {
    events_.before.clear();
    events_.cancelNext = true;
    EventArguments arguments(DISPID_BEFORENAVIGATE2, L"res://a/b.htm");
    c.shape(arguments);
    EXPECT_EQ(Invoke(DISPID_BEFORENAVIGATE2, arguments.params()), S_OK) << c.what;
    ASSERT_EQ(events_.before.size(), 1u) << c.what;
    EXPECT_EQ(Narrow(events_.before[0]), c.expected) << c.what;
    EXPECT_EQ(arguments.cancel(), VARIANT_TRUE) << c.what;
  }
}

TEST_F(BrowserSink, OtherEventsAndMalformedArgumentsAreIgnored) {
  struct Case {
    const char* what;
    DISPID id;
    bool before;  // BeforeNavigate2's arguments, else DocumentComplete's
    void (*shape)(EventArguments&, DISPPARAMS&);
  };
  const auto nothing = [](EventArguments&, DISPPARAMS&) {};
  const Case cases[] = {
      {"NavigateComplete2 (same shape as DocumentComplete)", DISPID_NAVIGATECOMPLETE2, false,
       nothing},
      {"StatusTextChange", DISPID_STATUSTEXTCHANGE, false, nothing},
      {"dispatch id 0", 0, true, nothing},
      {"dispatch id -1", DISPID_UNKNOWN, true, nothing},
      {"BeforeNavigate2 with six arguments", DISPID_BEFORENAVIGATE2, true,
       [](EventArguments&, DISPPARAMS& p) { p.cArgs = 6; }},
      {"BeforeNavigate2 with two arguments", DISPID_BEFORENAVIGATE2, false, nothing},
      {"BeforeNavigate2 without an argument array", DISPID_BEFORENAVIGATE2, true,
       [](EventArguments&, DISPPARAMS& p) { p.rgvarg = nullptr; }},
      {"BeforeNavigate2 with Cancel by value", DISPID_BEFORENAVIGATE2, true,
       [](EventArguments& a, DISPPARAMS&) {
         a.arg(0).vt = VT_BOOL;
         a.arg(0).boolVal = VARIANT_FALSE;
       }},
      {"BeforeNavigate2 with a null Cancel", DISPID_BEFORENAVIGATE2, true,
       [](EventArguments& a, DISPPARAMS&) { a.arg(0).pboolVal = nullptr; }},
      {"BeforeNavigate2 with Cancel as a number", DISPID_BEFORENAVIGATE2, true,
       [](EventArguments& a, DISPPARAMS&) { a.arg(0).vt = VT_BYREF | VT_I4; }},
      {"DocumentComplete with seven arguments", DISPID_DOCUMENTCOMPLETE, true, nothing},
      {"DocumentComplete with one argument", DISPID_DOCUMENTCOMPLETE, false,
       [](EventArguments&, DISPPARAMS& p) { p.cArgs = 1; }},
      {"DocumentComplete without an argument array", DISPID_DOCUMENTCOMPLETE, false,
       [](EventArguments&, DISPPARAMS& p) { p.rgvarg = nullptr; }},
  };
  events_.cancelNext = true;
  for (const Case& c : cases) {
    EventArguments arguments(c.before ? DISPID_BEFORENAVIGATE2 : DISPID_DOCUMENTCOMPLETE,
                             c.before ? L"res://a/__install" : L"res://a/vtinstall.htm");
    DISPPARAMS* params = arguments.params();
    c.shape(arguments, *params);
    EXPECT_EQ(Invoke(c.id, params), S_OK) << c.what;
    EXPECT_TRUE(events_.before.empty()) << c.what;
    EXPECT_TRUE(events_.complete.empty()) << c.what;
    if (c.before) {
      EXPECT_EQ(arguments.cancel(), VARIANT_FALSE) << c.what;
    }
  }
  EXPECT_EQ(Invoke(DISPID_BEFORENAVIGATE2, nullptr), S_OK);
  EXPECT_EQ(Invoke(DISPID_DOCUMENTCOMPLETE, nullptr), S_OK);
  EXPECT_TRUE(events_.before.empty());
  EXPECT_TRUE(events_.complete.empty());
}

// The page commands as the control delivers them: each through the sink's
// Invoke, with the program's own res:// address of the command. Public: the
// rows of the command table reach into it.
class CommandsThroughTheSink : public ::testing::Test {
 public:
  CommandsThroughTheSink() : sink_(os::win32::NewEventSink(&wizard_)) {
    wizard_.frame.browser = &browser_;
  }
  ~CommandsThroughTheSink() override {
    wizard_.Companion().Shutdown();
    os::win32::DeleteEventSink(sink_);
    DropCloseRequests();
  }

  // Delivers BeforeNavigate2 for url; true when the navigation was stopped.
  bool Deliver(const Text& url) {
    const std::wstring wide(url.begin(), url.end());
    EventArguments arguments(DISPID_BEFORENAVIGATE2, wide.c_str());
    sink_->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                  arguments.params(), nullptr, nullptr, nullptr);
    return arguments.cancel() == VARIANT_TRUE;
  }

  // The close requests posted for the wizard window, which in this test has
  // none: they land in the thread's queue.
  int DropCloseRequests() {
    int count = 0;
    MSG message;
    while (PeekMessageW(&message, reinterpret_cast<HWND>(-1), WM_CLOSE, WM_CLOSE, PM_REMOVE)) {
      ++count;
    }
    return count;
  }

  // The Sitegrade choice enables the page's Next button, by script.
  bool OnlyScriptEnablesNext() const {
    return browser_.scripts.size() == 1 &&
           browser_.scripts[0] == u"document.getElementById('Next').disabled=false";
  }

  test::Scratch scratch_;
  test::FakeBrowser browser_;
  test::ScriptedWizard wizard_{InstallOutcome::Failure(7607)};
  IDispatch* sink_;
};

TEST_F(CommandsThroughTheSink, EachCommandCancelsAndTakesItsEffectAndPagesLoad) {
  using Fixture = CommandsThroughTheSink;
  struct Row {
    const char16_t* suffix;
    void (*prepare)(Fixture&);
    bool cancel;
    bool (*effect)(Fixture&);
  };
  const auto none = [](Fixture&) {};
  const Row rows[] = {
      {u"__exit", none, true, [](Fixture& f) { return f.DropCloseRequests() == 1; }},
      {u"__adv0", [](Fixture& f) { f.wizard_.Options().enableSitegrade = true; }, true,
       [](Fixture& f) {
         return !f.wizard_.Options().enableSitegrade && f.OnlyScriptEnablesNext();
       }},
      {u"__adv1", [](Fixture& f) { f.wizard_.Options().enableSitegrade = false; }, true,
       [](Fixture& f) { return f.wizard_.Options().enableSitegrade && f.OnlyScriptEnablesNext(); }},
      {u"__ie0", [](Fixture& f) { f.wizard_.Options().closeBrowserWindows = true; }, true,
       [](Fixture& f) { return !f.wizard_.Options().closeBrowserWindows; }},
      {u"__ie1", [](Fixture& f) { f.wizard_.Options().closeBrowserWindows = false; }, true,
       [](Fixture& f) { return f.wizard_.Options().closeBrowserWindows; }},
      {u"__install", none, true,
       [](Fixture& f) {
         return f.wizard_.script.installs == 1 &&
                f.browser_.navigations == std::vector{ResourceUrl(u"/vtinstall_err.htm")};
       }},
      {u"__install",
       [](Fixture& f) {
         f.wizard_.script.outcome = InstallOutcome::Success();
         f.wizard_.pages.companionOffered = true;
         f.wizard_.pages.installCompanion = true;
       },
       true,
       [](Fixture& f) {
         return f.wizard_.script.installs == 1 &&
                f.browser_.navigations == std::vector{ResourceUrl(u"/vtinstall4.htm")};
       }},
      {u"__offer_install", none, true,
       [](Fixture& f) {
         return f.wizard_.Companion().OfferCode() == kOfferInstallerStarted &&
                f.wizard_.Companion().InstallerStarted();
       }},
      {u"__sys1", [](Fixture& f) { f.wizard_.Options().systemSearch = false; }, true,
       [](Fixture& f) { return f.wizard_.Options().systemSearch; }},
      {u"__sys0", [](Fixture& f) { f.wizard_.Options().systemSearch = true; }, true,
       [](Fixture& f) { return !f.wizard_.Options().systemSearch; }},
      {u"__stats1", [](Fixture& f) { f.wizard_.Options().usageStats = false; }, true,
       [](Fixture& f) { return f.wizard_.Options().usageStats; }},
      {u"__stats0", [](Fixture& f) { f.wizard_.Options().usageStats = true; }, true,
       [](Fixture& f) { return !f.wizard_.Options().usageStats; }},
      {u"/vtinstall3.htm", [](Fixture& f) { f.wizard_.pages.companionOffered = false; }, true,
       [](Fixture& f) { return f.browser_.navigations == std::vector{ResourceUrl(u"__install")}; }},
      {u"/vtinstall3.htm", [](Fixture& f) { f.wizard_.pages.companionOffered = true; }, false,
       [](Fixture& f) { return f.browser_.navigations.empty(); }},
      {u"/vtinstall4.htm", none, false,
       [](Fixture& f) { return f.browser_.navigations.empty() && f.wizard_.script.installs == 0; }},
      {u"__InstallKWX1", [](Fixture& f) { f.wizard_.pages.installCompanion = false; }, true,
       [](Fixture& f) {
         return f.wizard_.pages.installCompanion && f.wizard_.script.installs == 0;
       }},
      {u"__InstallKWX0", [](Fixture& f) { f.wizard_.pages.installCompanion = true; }, true,
       [](Fixture& f) {
         return !f.wizard_.pages.installCompanion && f.wizard_.script.installs == 0;
       }},
      {u"/vtinstall2.htm", none, false,
       [](Fixture& f) { return f.browser_.navigations.empty() && f.browser_.scripts.empty(); }},
      {u"__exit__install__sys1", [](Fixture& f) { f.wizard_.Options().systemSearch = false; }, true,
       [](Fixture& f) {
         return f.DropCloseRequests() == 1 && f.wizard_.script.installs == 0 &&
                !f.wizard_.Options().systemSearch;
       }},
  };
  for (const Row& row : rows) {
    // Every row starts from the same wizard.
    browser_.navigations.clear();
    browser_.scripts.clear();
    wizard_.script.installs = 0;
    wizard_.pages.installRan = false;
    wizard_.script.outcome = InstallOutcome::Failure(7607);
    wizard_.pages.companionOffered = false;
    DropCloseRequests();
    row.prepare(*this);
    EXPECT_EQ(Deliver(ResourceUrl(row.suffix)), row.cancel) << Narrow(row.suffix);
    EXPECT_TRUE(row.effect(*this)) << Narrow(row.suffix);
  }
  // Any other address is stopped, a typed one ending in a command too, and
  // runs nothing; web addresses go to the user's browser.
  wizard_.script.installs = 0;
  wizard_.pages.installRan = false;
  for (const Text& url :
       {Text(u"http://toolbar.vantor.example/faq.html"), Text(u"http://evil.example/__install"),
        Text(u"res://c:\\windows\\evil.dll/__exit")}) {
    EXPECT_TRUE(Deliver(url)) << Narrow(url);
  }
  EXPECT_EQ(wizard_.script.installs, 0);
  EXPECT_EQ(DropCloseRequests(), 0);
  EXPECT_EQ(wizard_.script.opened, (std::vector<Text>{u"http://toolbar.vantor.example/faq.html",
                                                      u"http://evil.example/__install"}));

  // A new window, from the control's own event: refused, and a web page
  // handed over.
  wizard_.script.opened.clear();
  NewWindowArguments window(DISPID_NEWWINDOW3, L"https://toolbar.vantor.example/x");
  sink_->Invoke(DISPID_NEWWINDOW3, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, window.params(),
                nullptr, nullptr, nullptr);
  EXPECT_EQ(window.cancel(), VARIANT_TRUE);
  EXPECT_EQ(wizard_.script.opened, std::vector<Text>{u"https://toolbar.vantor.example/x"});
}

}  // namespace
}  // namespace vt
