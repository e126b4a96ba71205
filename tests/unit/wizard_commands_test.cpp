// The page commands and page set-up, against a browser control that records
// what the wizard asks of it. Commands that show message boxes are covered by
// the end-to-end tests of the real window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <tuple>
#include <vector>

#include "base/texts.h"
#include "os/files.h"
#include "os/mutex.h"
#include "os/process.h"
#include "os/registry.h"
#include "os/windowing.h"
#include "platform/registry.h"
#include "support/fake_browser.h"
#include "support/scratch.h"
#include "support/scripted_wizard.h"
#include "support/text.h"
#include "wizard/browser_primitives.h"
#include "wizard/own_address.h"

namespace vt {
namespace {

using vt::test::Narrow;
using vt::test::ScriptedWizard;

class WizardCommands : public ::testing::Test {
 protected:
  WizardCommands() { wizard.frame.browser = &browser; }

  bool Navigate(const Text& suffix) {
    bool cancel = false;
    wizard.BeforeNavigate2(ResourceUrl(suffix).c_str(), &cancel);
    return cancel;
  }

  test::Scratch scratch;
  test::FakeBrowser browser;
  ScriptedWizard wizard;
};

TEST_F(WizardCommands, OptionCommandsSetTheirFlagsAndCancel) {
  struct Case {
    const char16_t* command;
    bool InstallOptions::*field;
    bool expected;
  };
  const Case cases[] = {
      {u"__adv0", &InstallOptions::enableSitegrade, false},
      {u"__adv1", &InstallOptions::enableSitegrade, true},
      {u"__ie0", &InstallOptions::closeBrowserWindows, false},
      {u"__ie1", &InstallOptions::closeBrowserWindows, true},
      {u"__sys0", &InstallOptions::systemSearch, false},
      {u"__sys1", &InstallOptions::systemSearch, true},
      {u"__sysx", &InstallOptions::systemSearch, false},
      {u"__stats1", &InstallOptions::usageStats, true},
      {u"__stats0", &InstallOptions::usageStats, false},
  };
  for (const Case& c : cases) {
    wizard.Options().*c.field = !c.expected;
    EXPECT_TRUE(Navigate(c.command)) << Narrow(c.command);
    EXPECT_EQ(wizard.Options().*c.field, c.expected) << Narrow(c.command);
  }
  // The Sitegrade choice enables the page's Next button.
  EXPECT_EQ(std::count(browser.scripts.begin(), browser.scripts.end(),
                       u"document.getElementById('Next').disabled=false"),
            2);
}

TEST_F(WizardCommands, CompanionChoiceFollowsTheOneSuffix) {
  EXPECT_TRUE(Navigate(u"__InstallKWX0"));
  EXPECT_FALSE(wizard.pages.installCompanion);
  EXPECT_TRUE(Navigate(u"__InstallKWX1"));
  EXPECT_TRUE(wizard.pages.installCompanion);
  EXPECT_EQ(wizard.script.installs, 0);
}

// Only the program's own pages load and only they carry commands; any other
// address, whatever it ends with, is stopped and runs nothing, and a web
// address goes to the user's own browser instead.
TEST_F(WizardCommands, OnlyOwnAddressesLoadAndCarryCommands) {
  const Text own = ResourceUrl(Text());
  const struct {
    const char* what;
    Text url;
    bool handedOver;
  } foreign[] = {
      {"a web page", u"http://toolbar.vantor.example/faq.html", true},
      {"a typed address ending in a command", u"http://evil.example/__install", true},
      {"https, in capitals", u"HTTPS://evil.example/x__sys1__stats1", true},
      {"a file", u"file:///c:/temp/__install", false},
      {"another module's page", u"res://c:\\windows\\system32\\shdoclc.dll/__install", false},
      {"a module named like ours and more", own + u".dll/__install", false},
      {"our name then a query", own + u"?__install", false},
      {"script", u"javascript:location='__install'", false},
      {"a share", u"\\\\server\\share\\__install", false},
      {"nothing", u"", false},
  };
  for (const auto& c : foreign) {
    wizard.script.opened.clear();
    wizard.Options().systemSearch = false;
    bool cancel = false;
    wizard.BeforeNavigate2(c.url.c_str(), &cancel);
    EXPECT_TRUE(cancel) << c.what;
    EXPECT_EQ(wizard.script.installs, 0) << c.what;
    EXPECT_FALSE(wizard.Options().systemSearch) << c.what;
    EXPECT_EQ(wizard.script.opened, c.handedOver ? std::vector<Text>{c.url} : std::vector<Text>{})
        << c.what;
  }
  EXPECT_TRUE(browser.navigations.empty());
  EXPECT_TRUE(browser.scripts.empty());

  // The window's first, empty page; our pages in the forms the control may
  // report them (capitals, the path escaped) load, and commands run.
  bool cancel = false;
  wizard.BeforeNavigate2(u"about:blank", &cancel);
  EXPECT_FALSE(cancel);
  Text upper;
  Text escaped = u"res://";
  for (char16_t c : own) {
    upper.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c);
  }
  for (char16_t c : own.substr(6)) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    escaped += c == u'\\' || c == u':' || c == u' ' || c == u'/'
                   ? Text{u'%', kHex[c >> 4], kHex[c & 0xF]}
                   : Text(1, c);
  }
  for (const Text& form : {upper, escaped}) {
    cancel = false;
    wizard.BeforeNavigate2((form + u"/vtinstall2.htm").c_str(), &cancel);
    EXPECT_FALSE(cancel) << Narrow(form);
    wizard.Options().systemSearch = false;
    wizard.BeforeNavigate2((form + u"/__sys1").c_str(), &cancel);
    EXPECT_TRUE(cancel) << Narrow(form);
    EXPECT_TRUE(wizard.Options().systemSearch) << Narrow(form);
  }
  EXPECT_TRUE(wizard.script.opened.empty());
}

// A page that asks for a window of its own gets none (the control refused
// it); a web page it wanted goes to the user's browser, and nothing else
// runs, not even a command of ours.
TEST_F(WizardCommands, ANewWindowOpensNothingHereAndRunsNoCommand) {
  wizard.NewWindow(u"http://toolbar.vantor.example/help.html");
  wizard.NewWindow(ResourceUrl(u"__install").c_str());
  wizard.NewWindow(u"");
  wizard.NewWindow(nullptr);
  EXPECT_EQ(wizard.script.opened, std::vector<Text>{u"http://toolbar.vantor.example/help.html"});
  EXPECT_EQ(wizard.script.installs, 0);
  EXPECT_TRUE(browser.navigations.empty());
}

// A page never loads over itself with its HTML defaults; when it loads
// again (back and forward between pages) its set-up shows the options.
TEST_F(WizardCommands, PagesShowTheOptionsAndNeverReloadOverThem) {
  for (const char16_t* page : {u"/vtinstall.htm", u"/vtinstall2.htm", u"/vtinstall4.htm"}) {
    browser.location = ResourceUrl(page);
    EXPECT_TRUE(Navigate(page)) << Narrow(page);
    EXPECT_TRUE(Navigate(Text(page) + u"?again")) << Narrow(page);
  }
  browser.location = ResourceUrl(u"/vtinstall.htm");
  EXPECT_FALSE(Navigate(u"/vtinstall2.htm"));

  // Page 2 before and after the Sitegrade choice.
  browser.location = ResourceUrl(u"/vtinstall2.htm");
  wizard.DocumentComplete(ResourceUrl(u"/vtinstall2.htm").c_str());
  for (const Text& script : browser.scripts) {
    EXPECT_EQ(script.find(u"adv"), Text::npos) << Narrow(script);
  }
  for (const char16_t* choice : {u"__adv1", u"__adv0"}) {
    EXPECT_TRUE(Navigate(choice));
    browser.scripts.clear();
    wizard.DocumentComplete(ResourceUrl(u"/vtinstall2.htm").c_str());
    const Text chosen =
        Text(u"document.getElementById('") + (choice[5] == u'1' ? u"adv1" : u"adv0");
    EXPECT_TRUE(std::any_of(browser.scripts.begin(), browser.scripts.end(), [&](const Text& s) {
      return s.rfind(chosen, 0) == 0;
    })) << Narrow(choice);
    EXPECT_EQ(std::count(browser.scripts.begin(), browser.scripts.end(),
                         u"document.getElementById('Next').disabled=false"),
              1)
        << Narrow(choice);
  }
}

// The own-address test itself, against a module path with the characters
// that may come escaped or plain.
TEST(OwnAddress, ThePrefixMatchesInEitherFormAndNothingElse) {
  const Text prefix = u"res://c:\\program files\\my #1 100%\\setup.exe";
  const struct {
    const char* what;
    Text url;
    std::size_t length;  // npos: foreign
  } cases[] = {
      {"as written", prefix + u"/page.htm", prefix.size()},
      {"a command", prefix + u"__InstallKWX1", prefix.size()},
      {"the module alone", prefix, prefix.size()},
      {"capitals", u"RES://C:\\PROGRAM FILES\\MY #1 100%\\SETUP.EXE/page.htm", prefix.size()},
      {"escaped", u"res://c:\\program%20files\\my%20%231%20100%25\\setup.exe/p.htm",
       prefix.size() + std::size_t{2} * 5},
      {"every character escaped but the scheme",
       u"res://%63%3a%5cprogram%20files%5cmy%20%231%20100%25%5csetup%2eexe/p.htm",
       prefix.size() + std::size_t{2} * 11},
      {"an escaped scheme", u"re%73://c:\\program files\\my #1 100%\\setup.exe/p.htm", Text::npos},
      {"another module", u"res://c:\\program files\\my #1 100%\\other.exe/p.htm", Text::npos},
      {"a longer name", prefix + u"x/page.htm", Text::npos},
      {"a command with more", prefix + u"__install/../x", Text::npos},
      {"a query", prefix + u"?x", Text::npos},
      {"cut short", prefix.substr(0, prefix.size() - 1), Text::npos},
      {"a web address", u"http://c:\\program files\\my #1 100%\\setup.exe/p.htm", Text::npos},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OwnPrefixLength(c.url, prefix), c.length) << c.what;
  }
}

TEST_F(WizardCommands, PageThreeWithoutAnOfferInstallsAtOnce) {
  wizard.pages.companionOffered = false;
  EXPECT_TRUE(Navigate(u"/vtinstall3.htm"));
  ASSERT_EQ(browser.navigations.size(), 1u);
  EXPECT_TRUE(browser.navigations[0] == ResourceUrl(u"__install"));
  // The redirect is caught as the install command when it starts.
  EXPECT_TRUE(Navigate(u"__install"));
  EXPECT_EQ(wizard.script.installs, 1);

  // With an offer, in a wizard that has not installed yet, page 3 loads.
  wizard.pages.installRan = false;
  wizard.pages.companionOffered = true;
  EXPECT_FALSE(Navigate(u"/vtinstall3.htm"));
}

TEST_F(WizardCommands, InstallOutcomeChoosesTheNextPage) {
  wizard.script.outcome = InstallOutcome::Failure(7607);
  EXPECT_TRUE(Navigate(u"__install"));
  EXPECT_TRUE(browser.navigations.back() == ResourceUrl(u"/vtinstall_err.htm"));

  // A new wizard run, as far as the install is concerned.
  wizard.pages.installRan = false;
  wizard.script.outcome = InstallOutcome::Success();
  wizard.pages.companionOffered = true;
  wizard.pages.installCompanion = true;
  EXPECT_TRUE(Navigate(u"__install"));
  EXPECT_TRUE(browser.navigations.back() == ResourceUrl(u"/vtinstall4.htm"));
}

TEST_F(WizardCommands, AfterTheInstallThePagesBeforeItAreGone) {
  wizard.script.outcome = InstallOutcome::Failure(7607);
  EXPECT_TRUE(Navigate(u"__install"));
  EXPECT_TRUE(wizard.ErrorText() == LoadText(7607));
  // What the browser's history would bring back, and the install command
  // itself, go nowhere; the pages after it still load.
  for (const char16_t* earlier :
       {u"/vtinstall.htm", u"/vtinstall2.htm", u"/vtinstall3.htm", u"__install"}) {
    EXPECT_TRUE(Navigate(earlier)) << Narrow(earlier);
  }
  EXPECT_FALSE(Navigate(u"/vtinstall4.htm"));
  EXPECT_FALSE(Navigate(u"/kwxinstall_err.htm"));
  EXPECT_EQ(wizard.script.installs, 1);
}

// The install's boxes (the script-errors question, the custom-button
// warning) belong to the browser host window.
TEST_F(WizardCommands, TheInstallIsHandedTheHostWindowAsItsBoxesOwner) {
  wizard.frame.hostWindow = reinterpret_cast<os::HWND>(0x4711);
  EXPECT_TRUE(Navigate(u"__install"));
  EXPECT_EQ(wizard.script.installs, 1);
  EXPECT_EQ(wizard.script.request.owner, wizard.frame.hostWindow);
}

// While another install holds the lock, the install's wait hands the
// thread's messages on (a window that waits answers), takes the lock as soon
// as it is let go.
TEST_F(WizardCommands, TheWaitForAnotherInstallKeepsTheThreadsMessagesMoving) {
  os::HANDLE mutex = os::CreateMutexW(nullptr, 0, nullptr);
  ASSERT_NE(mutex, nullptr);
  std::atomic<bool> letGo{false};
  std::atomic<bool> holding{false};
  const os::HANDLE holder = os::BeginThreadEx(
      [](void* self) -> unsigned {
        std::unique_ptr<std::tuple<os::HANDLE, std::atomic<bool>*, std::atomic<bool>*>> state(
            static_cast<std::tuple<os::HANDLE, std::atomic<bool>*, std::atomic<bool>*>*>(self));
        os::WaitForSingleObject(std::get<0>(*state), os::INFINITE);
        *std::get<1>(*state) = true;
        for (int i = 0; i < 1000 && !*std::get<2>(*state); ++i) os::Sleep(10);
        os::ReleaseMutex(std::get<0>(*state));
        return 0;
      },
      new std::tuple<os::HANDLE, std::atomic<bool>*, std::atomic<bool>*>(mutex, &holding, &letGo));
  for (int i = 0; i < 1000 && !holding; ++i) os::Sleep(10);
  ASSERT_TRUE(holding);

  constexpr os::UINT kProbe = os::WM_USER + 77;
  os::DWORD timedOut = 0;
  os::DWORD taken = 0;
  wizard.script.during = [&] {
    const auto& wait = wizard.script.request.waitForLock;
    ASSERT_TRUE(wait);
    os::PostMessageW(nullptr, kProbe, 0, 0);
    timedOut = wait(mutex, 300);
    os::MSG left{};
    // The probe was taken off the queue while the wait went on.
    EXPECT_EQ(os::PeekMessageW(&left, nullptr, kProbe, kProbe, os::PM_REMOVE), 0);
    letGo = true;
    taken = wait(mutex, 10000);
    if (taken == os::WAIT_OBJECT_0) os::ReleaseMutex(mutex);
  };
  EXPECT_TRUE(Navigate(u"__install"));
  EXPECT_EQ(timedOut, os::WAIT_TIMEOUT);
  EXPECT_EQ(taken, os::WAIT_OBJECT_0);
  EXPECT_EQ(os::WaitForSingleObject(holder, 10000), os::WAIT_OBJECT_0);
  os::CloseHandle(holder);
  os::CloseHandle(mutex);
}

TEST_F(WizardCommands, ExitWinsOverEveryOtherWord) {
  browser.location = ResourceUrl(u"/kwxinstall_err.htm");
  wizard.Options().machineInstall = true;
  EXPECT_TRUE(Navigate(u"__exit__install__sys1"));
  EXPECT_EQ(wizard.script.installs, 0);
  // On the companion error page exit finishes: with /m the success page is
  // recorded instead of opened.
  EXPECT_TRUE(ReadStringValue(os::HKEY_LOCAL_MACHINE,
                              u"Software\\Vantor\\Vantor Toolbar\\4.0\\Setup\\", u"WelcomePage") ==
              u"http://toolbar.vantor.example/tbredir?r=di&l=en&v=4.0");
}

TEST_F(WizardCommands, OnlyTheTextAfterTheProgramsPrefixIsSearched) {
  // The program's own path may hold a command word; a page address must
  // still load as a page.
  Text prefix = ResourceUrl(Text());
  bool cancel = false;
  wizard.BeforeNavigate2((prefix + u"/vtinstall2.htm").c_str(), &cancel);
  EXPECT_FALSE(cancel);
  // Another program's address has nothing to search.
  EXPECT_TRUE(SearchablePart(u"res://c:\\__help\\setup.exe/vtinstall2.htm").empty());
  EXPECT_TRUE(SearchablePart(prefix + u"/page.htm") == u"/page.htm");
}

TEST(ResourceUrls, ThePathIsEscapedAsTheControlEscapesIt) {
  struct Case {
    const char16_t* path;
    const char16_t* suffix;
    const char* url;
  };
  const Case cases[] = {
      {u"C:\\Temp\\Setup.exe", u"/vtinstall.htm", "res://c:\\temp\\setup.exe/vtinstall.htm"},
      {u"C:\\My Downloads\\setup.exe", u"__install",
       "res://c:\\my%20downloads\\setup.exe__install"},
      {u"C:\\a#1\\100%\\setup.exe", u"/vtinstall2.htm",
       R"(res://c:\a%231\100%25\setup.exe/vtinstall2.htm)"},
      {u"C:\\%23\\setup.exe", u"", "res://c:\\%2523\\setup.exe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Narrow(ResourceUrlOf(c.path, c.suffix)), c.url) << Narrow(c.path);
  }
}

TEST_F(WizardCommands, PageTwoFollowsTheOffer) {
  wizard.DocumentComplete(ResourceUrl(u"/vtinstall2.htm").c_str());
  EXPECT_FALSE(wizard.pages.companionOffered);
  EXPECT_TRUE(browser.scripts.at(0) == u"document.getElementById('Next').value=\"Finish >\"");

  browser.scripts.clear();
  wizard.Companion().ReportOffer(true, false);
  wizard.DocumentComplete(ResourceUrl(u"/vtinstall2.htm").c_str());
  EXPECT_TRUE(wizard.pages.companionOffered);
  EXPECT_EQ(wizard.Companion().OfferCode(), 2);
  EXPECT_TRUE(browser.scripts.at(0) ==
              u"document.getElementById('finpar').style.visibility=\"hidden\"");
}

TEST_F(WizardCommands, ErrorTextReachesThePageAsWritten) {
  wizard.SetErrorText(u"Can't copy <b>\"x\"</b> \\ here");
  wizard.DocumentComplete(ResourceUrl(u"/vtinstall_err.htm").c_str());
  ASSERT_FALSE(browser.scripts.empty());
  EXPECT_EQ(Narrow(browser.scripts.at(0)),
            "document.getElementById('data').innerHTML='Can&#39;t copy &lt;b&gt;&quot;x&quot;&lt;/"
            "b&gt; \\\\ here<br><br>'");
}

TEST_F(WizardCommands, ProgressMessagesDriveThePage) {
  browser.location = ResourceUrl(u"/vtinstall4.htm");
  wizard.Companion().ReportProgress(100, DownloadFigures{1025, 1025, 59500});
  wizard.OnDownloadProgress(100);
  EXPECT_EQ(Narrow(browser.scripts.back()),
            "set_progress(100,'100% downloaded ( 1.00 kB of 1.00 kB )','1:00 remaining')");
  std::size_t scripts = browser.scripts.size();
  wizard.OnDownloadProgress(-1);
  wizard.OnDownloadProgress(0);
  EXPECT_EQ(browser.scripts.size(), scripts);
  wizard.pages.questionShowing = true;
  wizard.OnDownloadProgress(-2);
  EXPECT_EQ(browser.scripts.size(), scripts);
  wizard.pages.questionShowing = false;
  wizard.UpdateProgressPage();
  EXPECT_TRUE(browser.scripts.back() == u"set_active_step(3)");
  EXPECT_TRUE(browser.navigations.back() == ResourceUrl(u"__offer_install"));
  wizard.OnCompanionDone(false);
  EXPECT_TRUE(browser.navigations.back() == ResourceUrl(u"/kwxinstall_err.htm"));
  wizard.OnCompanionDone(true);
  EXPECT_TRUE(wizard.pages.companionSucceeded);
  EXPECT_TRUE(browser.scripts.back() == u"set_active_step(4)");
}

// Once the companion's installer has ended, well or not, a repeated
// "download complete" changes nothing on the page.
TEST_F(WizardCommands, ARepeatedDownloadCompleteAfterTheInstallerLeavesThePage) {
  for (bool success : {true, false}) {
    SCOPED_TRACE(success ? "succeeded" : "failed");
    browser.location = ResourceUrl(u"/vtinstall4.htm");
    wizard.pages = PageState{};
    wizard.OnDownloadProgress(-2);
    ASSERT_TRUE(browser.navigations.back() == ResourceUrl(u"__offer_install"));
    wizard.OnCompanionDone(success);
    const std::size_t scripts = browser.scripts.size();
    const std::size_t navigations = browser.navigations.size();
    wizard.OnDownloadProgress(-2);
    wizard.DocumentComplete(ResourceUrl(u"/vtinstall4.htm").c_str());
    EXPECT_EQ(browser.navigations.size(), navigations);
    for (std::size_t i = scripts; i < browser.scripts.size(); ++i) {
      EXPECT_NE(Narrow(browser.scripts[i]), "set_active_step(3)");
    }
    if (success) {
      EXPECT_TRUE(browser.scripts[scripts - 1] == u"set_active_step(4)");
    }
  }
}

TEST_F(WizardCommands, ProgressBeforeThePageLoadsIsKeptForItsSetUp) {
  browser.location = ResourceUrl(u"/vtinstall3.htm");
  wizard.OnDownloadProgress(-3);
  EXPECT_TRUE(browser.navigations.empty());
  wizard.DocumentComplete(ResourceUrl(u"/vtinstall4.htm").c_str());
  EXPECT_TRUE(browser.navigations.back() == ResourceUrl(u"/kwxinstall_err.htm"));
}

}  // namespace
}  // namespace vt
