// The stand-in's own side of processes, message boxes, the keyboard and
// other programs' windows: how it splits command lines, what a child sees,
// the companion runner's time limit, boxes without a display, and the X11
// calls against a private X server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "companion/companion_runner.h"
#include "os/dialogs.h"
#include "os/files.h"
#include "os/process.h"
#include "os/standin/command_line.h"
#include "os/standin/text_encoding.h"
#include "os/window.h"

// Last: Xlib defines short names as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;
using standin::Utf16ToUtf8;
using standin::Utf8ToUtf16;

std::u16string OnDriveZ(const std::string& hostPath) {
  std::u16string path = u"Z:";
  for (char16_t c : Utf8ToUtf16(hostPath)) path.push_back(c == u'/' ? u'\\' : c);
  return path;
}

// Sets an environment variable for one scope, and puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-process-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(StandinCommandLine, SplitsLikeTheRuntime) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> args;
  };
  const Case cases[] = {
      {u"prog", {u"prog"}},
      {u"", {u""}},
      // The program's name: quotes group, backslashes are plain, and a
      // leading blank leaves it empty.
      {u"\"C:\\Program Files\\x.exe\" a", {u"C:\\Program Files\\x.exe", u"a"}},
      {u"\"C:\\dir\\\\\" a", {u"C:\\dir\\\\", u"a"}},
      {u"C:\\x\"y z\"w a", {u"C:\\xy zw", u"a"}},
      {u" prog a", {u"", u"prog", u"a"}},
      // Arguments: blanks and tabs separate, quotes group.
      {u"p a  b\t\tc ", {u"p", u"a", u"b", u"c"}},
      {u"p \"a b\" c\"d e\"f", {u"p", u"a b", u"cd ef"}},
      {u"p \"\" \"\"", {u"p", u"", u""}},
      {u"p \"open to the end", {u"p", u"open to the end"}},
      // Backslashes count only before a quote.
      {u"p a\\\\b c\\", {u"p", u"a\\\\b", u"c\\"}},
      {u"p a\\\"b", {u"p", u"a\"b"}},
      {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},
      // A doubled quote inside quotes is a quote, and the quotes go on.
      {u"p \"a\"\"b c\"", {u"p", u"a\"b c"}},
      {u"-bundle \"KQPM\" -silent /errloc \"Software\\Vantor\\KWXInstallErr\"",
       {u"-bundle", u"KQPM", u"-silent", u"/errloc", u"Software\\Vantor\\KWXInstallErr"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(standin::SplitCommandLine(c.line), c.args) << Utf16ToUtf8(c.line);
  }
}

// Starts a child, waits for it and gives its exit code (or the error).
struct Outcome {
  bool started = false;
  os::DWORD error = 0;
  os::DWORD exitCode = 0;
};

Outcome RunChild(const std::u16string* application, const std::u16string* commandLine) {
  Outcome outcome;
  os::STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  os::PROCESS_INFORMATION info{};
  std::u16string line = commandLine != nullptr ? *commandLine : std::u16string();
  outcome.started = os::CreateProcessW(application != nullptr ? application->c_str() : nullptr,
                                       commandLine != nullptr ? line.data() : nullptr, nullptr,
                                       nullptr, 0, 0, nullptr, nullptr, &startup, &info) != 0;
  if (!outcome.started) {
    outcome.error = os::GetLastError();
    return outcome;
  }
  EXPECT_EQ(os::WaitForSingleObject(info.hProcess, 20000), os::WAIT_OBJECT_0);
  EXPECT_TRUE(os::GetExitCodeProcess(info.hProcess, &outcome.exitCode));
  os::CloseHandle(info.hThread);
  os::CloseHandle(info.hProcess);
  return outcome;
}

TEST(StandinProcess, ChildSeesTheCommandLineAndItsArguments) {
  TempFolder temp;
  const std::string record = (temp.Path() / "record").string();
  const std::u16string program = OnDriveZ(VT_TEST_EXIT_WITH);
  const std::u16string line = u"tool 5 0 " + Utf8ToUtf16(record) +
                              u" \"two words\" back\\\\slash quote\\\"d Gr\u00FC\u00DFe";
  Outcome outcome = RunChild(&program, &line);
  ASSERT_TRUE(outcome.started) << "error " << outcome.error;
  EXPECT_EQ(outcome.exitCode, 5u);
  const std::vector<std::string> expected{
      Utf16ToUtf8(line), "tool",           "5", "0", record, "two words", "back\\\\slash",
      "quote\"d",        "Gr\u00FC\u00DFe"};
  EXPECT_EQ(Lines(record), expected);
}

TEST(StandinProcess, ProgramTakenFromTheCommandLineIsItsFirstArgument) {
  TempFolder temp;
  const std::string record = (temp.Path() / "record").string();
  const std::u16string program = OnDriveZ(VT_TEST_EXIT_WITH);
  const std::u16string line = u"\"" + program + u"\" 6 0 " + Utf8ToUtf16(record);
  Outcome outcome = RunChild(nullptr, &line);
  ASSERT_TRUE(outcome.started) << "error " << outcome.error;
  EXPECT_EQ(outcome.exitCode, 6u);
  const std::vector<std::string> expected{Utf16ToUtf8(line), Utf16ToUtf8(program), "6", "0",
                                          record};
  EXPECT_EQ(Lines(record), expected);
}

TEST(StandinProcess, ProgramsAreFoundAlongThePath) {
  // A bare name is looked up along PATH, as Windows looks along its own.
  const std::u16string line = u"sh -c \"exit 9\"";
  Outcome outcome = RunChild(nullptr, &line);
  ASSERT_TRUE(outcome.started) << "error " << outcome.error;
  EXPECT_EQ(outcome.exitCode, 9u);

  const std::u16string missing = u"no-such-program-anywhere 1";
  outcome = RunChild(nullptr, &missing);
  EXPECT_FALSE(outcome.started);
  EXPECT_EQ(outcome.error, static_cast<os::DWORD>(os::ERROR_FILE_NOT_FOUND));
}

TEST(StandinProcess, WithoutCommandLineTheChildSeesItsOwnName) {
  // vt_exit_with without arguments exits with 100.
  const std::u16string program = OnDriveZ(VT_TEST_EXIT_WITH);
  Outcome outcome = RunChild(&program, nullptr);
  ASSERT_TRUE(outcome.started) << "error " << outcome.error;
  EXPECT_EQ(outcome.exitCode, 100u);
}

// Whether a process whose command line holds marker is still running (a
// zombie, whose command line is empty, is not).
bool ProcessRunningWith(const std::string& marker) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (line.find(marker) != std::string::npos) return true;
  }
  return false;
}

// The companion installer's time limit: a child that outlives it is ended
// and the run counts as failed, as soon as the limit is reached.
TEST(StandinCompanionRunner, AChildThatOutlivesTheLimitIsEnded) {
  TempFolder temp;
  const std::string record = (temp.Path() / "record").string();
  const std::u16string program = OnDriveZ(VT_TEST_EXIT_WITH);

  // Within the limit, exit code 0: the run worked.
  EXPECT_TRUE(vt::RunProcessAndWait(program, u"companion 0 0 " + Utf8ToUtf16(record), 20000));

  // A child that would run for a minute, with a limit of one second.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(vt::RunProcessAndWait(program, u"companion 0 60000 " + Utf8ToUtf16(record), 1000));
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_GE(took, 950ms);
  EXPECT_LT(took, 10s);
  bool running = true;
  for (int i = 0; i < 200 && running; ++i) {
    running = ProcessRunningWith(record);
    if (running) std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(running) << "the child is still running after the time limit";
}

// Message boxes without a display answer from VANTOR_MESSAGEBOX_ANSWERS,
// else as Enter would, and log every box.
int helpCalls = 0;
void OS_CALLBACK CountHelp(os::HELPINFO* info) {
  ++helpCalls;
  EXPECT_EQ(info->cbSize, sizeof(os::HELPINFO));
  EXPECT_EQ(info->iContextType, os::HELPINFO_WINDOW);
}

TEST(StandinMessageBox, WithoutDisplayAnswersFromTheListAndLogs) {
  TempFolder temp;
  const std::string log = (temp.Path() / "boxes.log").string();
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv logEnv("VANTOR_MESSAGEBOX_LOG", log.c_str());
  ScopedEnv answers("VANTOR_MESSAGEBOX_ANSWERS", "No,,bogus,yes,help,no,ok");
  helpCalls = 0;

  testing::internal::CaptureStderr();
  EXPECT_EQ(os::MessageBoxW(nullptr, u"Question?", u"First", os::MB_YESNO | os::MB_ICONQUESTION),
            os::IDNO);
  // An empty answer is Enter: the default button, the first.
  EXPECT_EQ(os::MessageBoxW(nullptr, u"Two\nlines", u"Second", os::MB_YESNO), os::IDYES);
  // An unknown answer is Enter too, and so is one the box has no button for.
  EXPECT_EQ(os::MessageBoxW(nullptr, u"Note", u"Third", os::MB_OK), os::IDOK);
  EXPECT_EQ(os::MessageBoxW(nullptr, u"Note", u"Fourth", os::MB_OK), os::IDOK);
  // Help calls the callback; the box stays and takes the next answer.
  os::MSGBOXPARAMSW params{};
  params.cbSize = sizeof params;
  params.lpszText = u"Turn it on?";
  params.lpszCaption = u"Fifth";
  params.dwStyle = os::MB_YESNO | os::MB_ICONQUESTION | os::MB_HELP;
  params.lpfnMsgBoxCallback = CountHelp;
  EXPECT_EQ(os::MessageBoxIndirectW(&params), os::IDNO);
  EXPECT_EQ(helpCalls, 1);
  // "ok" is left for a box with a second default button: unfit, so Enter,
  // which presses No here.
  EXPECT_EQ(os::MessageBoxW(nullptr, u"Sure?", u"Sixth", os::MB_YESNO | 0x100), os::IDNO);
  // No answers left: Enter.
  EXPECT_EQ(os::MessageBoxW(nullptr, u"Sure?", nullptr, os::MB_YESNO), os::IDYES);
  const std::string errors = testing::internal::GetCapturedStderr();

  const std::vector<std::string> expected{
      "First | Question? | no", "Second | Two\\nlines | yes", "Third | Note | ok",
      "Fourth | Note | ok",     "Fifth | Turn it on? | help", "Fifth | Turn it on? | no",
      "Sixth | Sure? | no",     "Error | Sure? | yes"};
  EXPECT_EQ(Lines(log), expected);
  EXPECT_NE(errors.find("First"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Two\nlines"), std::string::npos) << errors;
}

TEST(StandinX11, WithoutDisplayNothingIsFoundAndNoKeyIsDown) {
  ScopedEnv display("DISPLAY", nullptr);
  EXPECT_EQ(os::FindWindowExW(nullptr, nullptr, u"IEFrame", nullptr), nullptr);
  EXPECT_EQ(os::GetAsyncKeyState(os::VK_CONTROL), 0);
  EXPECT_EQ(os::GetAsyncKeyState(os::VK_MENU), 0);
}

// A private X server for the tests that need a display; the test is skipped
// where Xvfb is not installed.
class StandinX11Display : public testing::Test {
 protected:
  void SetUp() override {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    server_ = fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      dup2(pipeFds[1], 3);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeFds[1]);
    std::string number;
    pollfd watch{pipeFds[0], POLLIN, 0};
    char c = 0;
    while (poll(&watch, 1, 10000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') {
      number.push_back(c);
    }
    close(pipeFds[0]);
    if (number.empty()) {
      GTEST_SKIP() << "no X server (Xvfb) could be started";
    }
    display_.emplace("DISPLAY", (":" + number).c_str());
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
  }

  void TearDown() override {
    if (x_ != nullptr) XCloseDisplay(x_);
    display_.reset();
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }

  Window MakeWindow(const char* className, const char* title) {
    Window window = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 100, 100, 0, 0, 0);
    XClassHint hint{const_cast<char*>("browser"), const_cast<char*>(className)};
    XSetClassHint(x_, window, &hint);
    XStoreName(x_, window, title);
    Atom close = XInternAtom(x_, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(x_, window, &close, 1);
    XMapWindow(x_, window);
    XSync(x_, False);
    return window;
  }

  // The windows that were asked to close (WM_DELETE_WINDOW) within a while.
  std::vector<Window> CloseRequests() {
    std::vector<Window> asked;
    Atom protocols = XInternAtom(x_, "WM_PROTOCOLS", False);
    Atom close = XInternAtom(x_, "WM_DELETE_WINDOW", False);
    auto until = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < until) {
      while (XPending(x_) > 0) {
        XEvent event;
        XNextEvent(x_, &event);
        if (event.type == ClientMessage && event.xclient.message_type == protocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == close) {
          asked.push_back(event.xclient.window);
        }
      }
      std::this_thread::sleep_for(10ms);
    }
    return asked;
  }

  pid_t server_ = -1;
  std::optional<ScopedEnv> display_;
  Display* x_ = nullptr;
};

TEST_F(StandinX11Display, BrowserWindowsAreFoundByClassAndAskedToClose) {
  Window older = MakeWindow("IEFrame", "Older");
  MakeWindow("OtherFrame", "Other");
  Window newer = MakeWindow("IEFrame", "Newer");

  // Topmost first, the class without regard to case, others left out.
  os::HWND first = os::FindWindowExW(nullptr, nullptr, u"ieframe", nullptr);
  ASSERT_NE(first, nullptr);
  os::HWND second = os::FindWindowExW(nullptr, first, u"IEFrame", nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(os::FindWindowExW(nullptr, second, u"IEFrame", nullptr), nullptr);
  EXPECT_EQ(os::FindWindowExW(nullptr, nullptr, u"IEFrame", u"Older"), second);
  EXPECT_EQ(os::FindWindowExW(nullptr, nullptr, u"NoSuchClass", nullptr), nullptr);

  EXPECT_TRUE(os::PostMessageW(first, os::WM_CLOSE, 0, 0));
  EXPECT_EQ(CloseRequests(), std::vector<Window>{newer});

  // The window obeys at once; the next one after it is still found.
  XDestroyWindow(x_, newer);
  XSync(x_, False);
  EXPECT_EQ(os::FindWindowExW(nullptr, first, u"IEFrame", nullptr), second);
  EXPECT_TRUE(os::PostMessageW(second, os::WM_CLOSE, 0, 0));
  EXPECT_EQ(CloseRequests(), std::vector<Window>{older});

  os::SetLastError(0);
  EXPECT_FALSE(os::PostMessageW(first, os::WM_CLOSE, 0, 0));
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_INVALID_WINDOW_HANDLE));
}

bool HaveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

TEST_F(StandinX11Display, ControlAndAltAreReadFromTheKeyboard) {
  if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  auto down = [](int key) { return (os::GetAsyncKeyState(key) & 0x8000) != 0; };
  EXPECT_FALSE(down(os::VK_CONTROL));
  EXPECT_FALSE(down(os::VK_MENU));
  ASSERT_EQ(std::system("xdotool keydown ctrl"), 0);
  EXPECT_TRUE(down(os::VK_CONTROL));
  EXPECT_FALSE(down(os::VK_MENU));
  ASSERT_EQ(std::system("xdotool keydown alt"), 0);
  EXPECT_TRUE(down(os::VK_CONTROL));
  EXPECT_TRUE(down(os::VK_MENU));
  ASSERT_EQ(std::system("xdotool keyup ctrl keyup alt"), 0);
  EXPECT_FALSE(down(os::VK_CONTROL));
  EXPECT_FALSE(down(os::VK_MENU));
}

// Shows one box in a program of its own while xdotool, given the keys, finds
// the box by its class and types them; gives the box's answer (-1 when it
// was not answered in time) and the log.
struct BoxRun {
  int answer = -1;
  std::vector<std::string> log;
};

BoxRun ShowBoxAndType(const std::string& caption, os::UINT style, const std::string& keys) {
  TempFolder temp;
  const std::string log = (temp.Path() / "boxes.log").string();
  ScopedEnv logEnv("VANTOR_MESSAGEBOX_LOG", log.c_str());
  const std::string typist =
      "xdotool search --sync --onlyvisible --class VantorMessageBox windowfocus --sync key " +
      keys + " >/dev/null 2>&1 &";
  EXPECT_EQ(std::system(typist.c_str()), 0);
  const std::u16string program = OnDriveZ(VT_TEST_SHOW_BOX);
  std::u16string line =
      u"show_box \"" + Utf8ToUtf16(caption) + u"\" " + Utf8ToUtf16(std::to_string(style));
  os::STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  os::PROCESS_INFORMATION info{};
  BoxRun run;
  if (!os::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                          &startup, &info)) {
    ADD_FAILURE() << "vt_show_box did not start: " << os::GetLastError();
    return run;
  }
  // A box nobody answers would hang the test: give up after a while.
  os::DWORD code = 0;
  if (os::WaitForSingleObject(info.hProcess, 15000) == os::WAIT_OBJECT_0 &&
      os::GetExitCodeProcess(info.hProcess, &code)) {
    run.answer = static_cast<int>(code);
  } else {
    os::TerminateProcess(info.hProcess, 1);
  }
  os::CloseHandle(info.hThread);
  os::CloseHandle(info.hProcess);
  run.log = Lines(log);
  return run;
}

TEST_F(StandinX11Display, MessageBoxIsADialogThatKeysCanAnswer) {
  if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  struct Case {
    const char* keys;
    os::UINT style;
    int answer;
    const char* word;
  };
  const Case cases[] = {
      {"Return", os::MB_YESNO | os::MB_ICONQUESTION, os::IDYES, "yes"},
      {"Tab Return", os::MB_YESNO | os::MB_ICONQUESTION, os::IDNO, "no"},
      {"Return", os::MB_OK | os::MB_ICONEXCLAMATION, os::IDOK, "ok"},
      {"Escape", os::MB_OK, os::IDOK, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    BoxRun run = ShowBoxAndType("Installation Question", c.style, c.keys);
    EXPECT_EQ(run.answer, c.answer);
    EXPECT_EQ(run.log,
              std::vector<std::string>{std::string("Installation Question | Go on? | ") + c.word});
  }
}

}  // namespace
