// Install-file behaviour that only the stand-in can stage: a library held by
// another process, a write cut short by the file-size limit, and a machine
// whose program-files setting is odd.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "install/custom_buttons.h"
#include "install/staged_payload.h"
#include "install/toolbar_files.h"
#include "os/files.h"
#include "os/standin/paths.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "support/scratch.h"
#include "support/text.h"

namespace vt {
namespace {

using vt::test::Narrow;

const Text kCurrentVersionKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// Another process holding a file with flock(2), as a browser that has the
// toolbar library loaded does, until Release or the end of the scope.
class HeldElsewhere {
 public:
  explicit HeldElsewhere(const Text& windowsPath) {
    standin::WindowsPath parsed;
    if (standin::ParseWindowsPath(windowsPath, &parsed) != os::ERROR_SUCCESS) return;
    const std::string host = standin::Locate(parsed).host.string();
    int ready[2];
    int release[2];
    if (pipe(ready) != 0) return;
    if (pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      int fd = open(host.c_str(), O_RDONLY);
      char held = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 1 : 0;
      if (write(ready[1], &held, 1) == 1) {
        // Hold until the test closes its end of the pipe.
        while (read(release[0], &held, 1) > 0) {
        }
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char held = 0;
    held_ = read(ready[0], &held, 1) == 1 && held == 1;
    close(ready[0]);
    release_ = release[1];
  }
  ~HeldElsewhere() { Release(); }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;

  bool Held() const { return held_; }
  void Release() {
    if (pid_ <= 0) return;
    close(release_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

class StandinInstallFiles : public ::testing::Test {
 protected:
  test::Scratch scratch;
  Text folder = scratch.Folder() + u"\\";
};

TEST_F(StandinInstallFiles, AHeldLibraryKeepsItsNumberUntilItIsReleased) {
  const Text one = folder + u"VantorToolbar1.dll";
  const Text two = folder + u"VantorToolbar2.dll";
  ASSERT_TRUE(WriteBufferToNewFile(one, "old", 3));
  HeldElsewhere browser(one);
  ASSERT_TRUE(browser.Held());

  EXPECT_FALSE(DeleteMatchingFiles(folder, u"VantorToolbar*.dll", Text(), true));
  EXPECT_TRUE(FileExists(one));
  EXPECT_EQ(Narrow(VersionedToolbarPath(folder)), Narrow(two));
  ASSERT_TRUE(WriteBufferToNewFile(two, "new", 3));

  // Held and deletable side by side: only the free one goes.
  EXPECT_FALSE(DeleteMatchingFiles(folder, u"VantorToolbar*.dll", Text(), true));
  EXPECT_TRUE(FileExists(one));
  EXPECT_FALSE(FileExists(two));
  EXPECT_EQ(Narrow(VersionedToolbarPath(folder)), Narrow(two));
  ASSERT_TRUE(WriteBufferToNewFile(two, "new", 3));

  // The next install, with the browser gone, deletes both and starts over.
  browser.Release();
  EXPECT_TRUE(DeleteMatchingFiles(folder, u"VantorToolbar*.dll", Text(), true));
  EXPECT_FALSE(FileExists(one));
  EXPECT_FALSE(FileExists(two));
  EXPECT_EQ(Narrow(VersionedToolbarPath(folder)), Narrow(one));
}

TEST_F(StandinInstallFiles, AWriteCutShortFailsTheExtractionAndLeavesNoFile) {
  ASSERT_GT(ResourceSize(210, u"DLL"), 4096u);
  // Seed the machine and its folders before the limit is lowered: only the
  // payload's own write may hit it.
  ASSERT_TRUE(FileExists(folder));
  rlimit saved = {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 1024;
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  Text path;
  {
    StagedPayload payload;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    const Staging result = payload.Write(folder, 210, u"DLL");
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(result, Staging::kNotWritten);
    path = payload.Path();
    // The partial file is the object's to delete.
    EXPECT_EQ(Narrow(path.substr(0, folder.size() + 12)), Narrow(folder + u"VantorSetup-"));
    EXPECT_TRUE(FileExists(path));
  }
  EXPECT_FALSE(FileExists(path));
}

TEST_F(StandinInstallFiles, AButtonFileHeldByAnotherProcessFails) {
  const Text path = CustomButtonPath(u"UNITBUTTON.XML");
  ASSERT_TRUE(WriteBufferToNewFile(path, "old", 3));
  HeldElsewhere toolbar(path);
  ASSERT_TRUE(toolbar.Held());
  EXPECT_FALSE(InstallCustomButtons());
  toolbar.Release();
  EXPECT_TRUE(InstallCustomButtons());
}

TEST_F(StandinInstallFiles, InstallFolderWhenProgramFilesDirIsOdd) {
  const Text shellFolder = GetShellFolderPath(os::CSIDL_PROGRAM_FILES);
  ASSERT_FALSE(shellFolder.empty());
  struct Case {
    const char* what;
    const char16_t* value;  // null: the value is missing
    Text expected;
  };
  const Case cases[] = {
      {"missing: the shell's program-files folder", nullptr, shellFolder + u"\\Vantor\\"},
      {"empty: the same", u"", shellFolder + u"\\Vantor\\"},
      {"with its own backslash: not doubled", u"C:\\Apps\\", u"C:\\Apps\\Vantor\\"},
  };
  ASSERT_TRUE(os::CreateDirectoryW(u"C:\\Apps", nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.value == nullptr) {
      DeleteValue(os::HKEY_LOCAL_MACHINE, kCurrentVersionKey, u"ProgramFilesDir");
    } else {
      WriteStringValue(os::HKEY_LOCAL_MACHINE, kCurrentVersionKey, u"ProgramFilesDir", c.value,
                       Terminator::kStored);
    }
    const Text installFolder = GetInstallFolder(u"Vantor");
    EXPECT_EQ(Narrow(installFolder), Narrow(c.expected));
    EXPECT_TRUE(FileExists(installFolder));
  }
}

}  // namespace
}  // namespace vt
