// The stand-in's own side of the file calls: how Windows paths land in the
// machine's drive_c/ folder, and the Windows rules that the stand-in has to
// enforce itself because Linux (or Wine running as root) would not: files
// held by another process, a limited user, read-only files written to by
// root. The shared Windows behaviour is checked in os_files_test.cpp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/files.h"
#include "os/process.h"
#include "os/standin/machine.h"
#include "os/standin/paths.h"
#include "os/standin/text_encoding.h"
#include "support/scratch.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using os::DWORD;
using os::HANDLE;
using os::INVALID_HANDLE_VALUE;

// This value is set as the last error before a call. Any check that compares against an expected
// error then catches a call that failed without setting one of its own.
constexpr DWORD kPoisonError = 0xDEADBEEF;

// This converts UTF-16 paths to UTF-8 so that gtest can print them in failure messages.
std::string Show(const std::u16string& text) { return standin::Utf16ToUtf8(text); }

// The host file a Windows path of the current machine names.
fs::path HostOf(const std::u16string& path) {
  // EXPECT rather than ASSERT is used here because ASSERT works only in void functions. On a parse
  // failure the test goes on and gets whatever Locate makes of the parsed value.
  standin::WindowsPath parsed;
  EXPECT_EQ(standin::ParseWindowsPath(path, &parsed), os::ERROR_SUCCESS) << Show(path);
  return standin::Locate(parsed).host;
}

void WriteHostFile(const fs::path& path, const std::string& contents) {
  fs::create_directories(path.parent_path());
  // The temporary stream is destroyed at the end of the statement, so the contents are flushed and
  // closed before the next line reads them.
  std::ofstream(path, std::ios::binary) << contents;
}

// A missing or unreadable file gives an empty string, because the failed stream yields no
// characters.
std::string ReadHostFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// This returns the attribute text, such as "0x20", or "(none)" when getxattr fails, for example
// when the file has no attribute.
std::string DosAttrib(const fs::path& path) {
  char text[64] = {};
  ssize_t length = ::getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text - 1);
  return length < 0 ? std::string("(none)") : std::string(text, static_cast<std::size_t>(length));
}

// Whether another process could take an exclusive flock on the file now:
// what `flock -n FILE true` tells a shell script.
bool OtherProcessCanLock(const fs::path& path) {
  // The child runs flock -n and exits with 127 only when exec itself fails.
  pid_t child = ::fork();
  if (child == 0) {
    ::execlp("flock", "flock", "-n", path.c_str(), "true", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit code 127 means flock(1) could not be started, which would make the answer meaningless.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 127) << "flock(1) did not run";
  // Only exit code 0 means the non-blocking lock was free. Any other exit means another holder has
  // it.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `flock FILE sleep 60` in the background: a browser that holds the file.
class Holder {
 public:
  // The constructor forks a child that takes a blocking flock and keeps it for 60 seconds, then
  // polls until the lock is visibly held.
  explicit Holder(const fs::path& path) : path_(path) {
    pid_ = ::fork();
    if (pid_ == 0) {
      // A group of its own: flock(1) hands its lock on to the sleep it runs.
      ::setpgid(0, 0);
      ::execlp("flock", "flock", path.c_str(), "sleep", "60", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Wait until the lock is really taken.
    for (int tries = 0; tries < 500 && OtherProcessCanLock(path); ++tries) {
      // The poll makes at most 500 tries of 10 ms, about 5 s. If the lock never shows, the
      // constructor returns anyway, and the caller's own check reports it.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The destructor releases the lock, so a test that stops on a failed assertion still kills the
  // holder.
  ~Holder() { Release(); }
  // The negative pid passed to kill sends SIGKILL to the whole process group the child created, so
  // the sleep dies along with flock(1).
  void Release() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      // Resetting pid_ makes a second call, such as the destructor after an explicit Release, do
      // nothing.
      pid_ = -1;
      // The sleep that has the lock may outlive flock(1) by a moment.
      for (int tries = 0; tries < 500 && !OtherProcessCanLock(path_); ++tries) {
        // Release returns only once another process can lock the file, or after about 5 s. Callers
        // can then rely on the file being free.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }

 private:
  fs::path path_;
  pid_t pid_ = -1;
};

// Members are initialised in the order they are declared. The scratch machine therefore exists
// before dir reads its folder and before driveC asks for the current machine.
class StandinFiles : public ::testing::Test {
 protected:
  // dir already ends in a backslash, so At(u"x.bin") names a file directly inside the scratch
  // folder.
  std::u16string At(const std::u16string& name) const { return dir + name; }

  void MakeFile(const std::u16string& path, const std::string& contents) {
    HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS,
                                  os::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Show(path) << ": error " << os::GetLastError();
    DWORD written = 0;
    // The contents are written in one call whose size is narrowed to DWORD, which is enough for
    // the short strings the tests use.
    ASSERT_TRUE(os::WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written,
                              nullptr));
    ASSERT_TRUE(os::CloseHandle(file));
  }

  test::Scratch scratch;
  std::u16string dir = scratch.Folder() + u"\\";
  fs::path driveC = standin::Machine::Current().DriveC();
};

// ---- Where paths land ----

TEST_F(StandinFiles, PathsMapOntoDriveCWithoutRegardToCase) {
  WriteHostFile(driveC / "Mapped" / "Sub" / "Readme.TXT", "hello");

  // Existing names are found in any case; a file from the host carries no
  // attributes yet and reads as NORMAL.
  EXPECT_EQ(os::GetFileAttributesW(u"c:\\MAPPED\\sub\\readme.txt"), os::FILE_ATTRIBUTE_NORMAL);
  // Forward slashes and a lower-case drive letter name the same file.
  EXPECT_EQ(os::GetFileAttributesW(u"C:/mapped/SUB/README.txt"), os::FILE_ATTRIBUTE_NORMAL);
  // A path with no drive letter that starts with a backslash is taken from the root of C:.
  EXPECT_EQ(os::GetFileAttributesW(u"\\Mapped\\Sub"), os::FILE_ATTRIBUTE_DIRECTORY);

  // New names keep the spelling they were given, below the stored folders.
  HANDLE file = os::CreateFileW(u"C:\\mapped\\SUB\\New.Txt", os::GENERIC_WRITE, 0, nullptr,
                                os::CREATE_NEW, os::FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << os::GetLastError();
  os::CloseHandle(file);
  // The stored folders keep their host spelling, "Mapped" and "Sub", while the new file keeps
  // "New.Txt" exactly as given.
  EXPECT_TRUE(fs::is_regular_file(driveC / "Mapped" / "Sub" / "New.Txt"));
  EXPECT_TRUE(os::CreateDirectoryW(u"C:\\MAPPED\\NewDir", nullptr));
  EXPECT_TRUE(fs::is_directory(driveC / "Mapped" / "NewDir"));
  // No second folder is made in the spelling the caller used.
  EXPECT_FALSE(fs::exists(driveC / "MAPPED"));

  // Two host names that differ only in case: the exact one wins.
  WriteHostFile(driveC / "Mapped" / "twin.txt", "1");
  WriteHostFile(driveC / "Mapped" / "TWIN.TXT", "22");
  // The path matches "twin.txt" exactly, so only that file is deleted. "TWIN.TXT" also matches
  // without regard to case, but it stays.
  EXPECT_TRUE(os::DeleteFileW(u"C:\\Mapped\\twin.txt"));
  EXPECT_FALSE(fs::exists(driveC / "Mapped" / "twin.txt"));
  EXPECT_TRUE(fs::exists(driveC / "Mapped" / "TWIN.TXT"));
}

TEST_F(StandinFiles, PathsOffDriveCFailLikeMissingDrives) {
  struct Row {
    const char16_t* path;
    DWORD error;
  };
  // Expected errors: another drive gives ERROR_PATH_NOT_FOUND, and a UNC path gives
  // ERROR_BAD_NETPATH. Relative paths, drive-relative paths and the empty path also give
  // ERROR_PATH_NOT_FOUND, while the characters < and | give ERROR_INVALID_NAME.
  const Row rows[] = {
      {u"D:\\x.txt", os::ERROR_PATH_NOT_FOUND},
      {u"\\\\server\\share\\x.txt", os::ERROR_BAD_NETPATH},
      {u"relative.txt", os::ERROR_PATH_NOT_FOUND},
      {u"C:relative.txt", os::ERROR_PATH_NOT_FOUND},
      {u"", os::ERROR_PATH_NOT_FOUND},
      {u"C:\\a<b.txt", os::ERROR_INVALID_NAME},
      {u"C:\\a|b.txt", os::ERROR_INVALID_NAME},
  };
  for (const Row& row : rows) {
    os::SetLastError(kPoisonError);
    HANDLE file = os::CreateFileW(row.path, os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS,
                                  os::FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << Show(row.path);
    EXPECT_EQ(os::GetLastError(), row.error) << Show(row.path);
    os::SetLastError(kPoisonError);
    // GetFileAttributesW must reject each path with the same error as CreateFileW.
    EXPECT_EQ(os::GetFileAttributesW(row.path), os::INVALID_FILE_ATTRIBUTES) << Show(row.path);
    EXPECT_EQ(os::GetLastError(), row.error) << Show(row.path);
  }
  // The relative name must not have been created in the test process's own working directory.
  EXPECT_FALSE(fs::exists("relative.txt"));

  // ".." stops at the root of C: and never reaches the host around it.
  HANDLE file = os::CreateFileW(u"C:\\..\\..\\..\\escape.txt", os::GENERIC_WRITE, 0, nullptr,
                                os::CREATE_NEW, os::FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << os::GetLastError();
  os::CloseHandle(file);
  EXPECT_TRUE(fs::exists(driveC / "escape.txt"));
  // The file lands in the C: folder itself, not in the host folder that contains it.
  EXPECT_FALSE(fs::exists(driveC.parent_path() / "escape.txt"));
}

TEST_F(StandinFiles, AttributesLiveInDosAttrib) {
  const std::u16string path = At(u"attr.bin");
  MakeFile(path, "abc");
  const fs::path host = HostOf(path);
  // A file made by CreateFileW carries FILE_ATTRIBUTE_ARCHIVE, stored as "0x20".
  EXPECT_EQ(DosAttrib(host), "0x20");
  ASSERT_TRUE(os::SetFileAttributesW(path.c_str(), os::FILE_ATTRIBUTE_READONLY |
                                                       os::FILE_ATTRIBUTE_HIDDEN |
                                                       os::FILE_ATTRIBUTE_ARCHIVE));
  // READONLY 0x1 | HIDDEN 0x2 | ARCHIVE 0x20 makes 0x23.
  EXPECT_EQ(DosAttrib(host), "0x23");
  // Read-only also clears every host write bit, for owner, group and others.
  EXPECT_EQ(fs::status(host).permissions() &
                (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
            fs::perms::none);
  ASSERT_TRUE(os::SetFileAttributesW(path.c_str(), os::FILE_ATTRIBUTE_NORMAL));
  // NORMAL is stored as no attributes, "0x0", and it gives back the owner write bit.
  EXPECT_EQ(DosAttrib(host), "0x0");
  EXPECT_NE(fs::status(host).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(os::GetFileAttributesW(path.c_str()), os::FILE_ATTRIBUTE_NORMAL);

  // Written by another program that uses the same convention.
  ASSERT_EQ(::setxattr(host.c_str(), "user.DOSATTRIB", "0x6", 3, 0), 0);
  EXPECT_EQ(os::GetFileAttributesW(path.c_str()),
            os::FILE_ATTRIBUTE_HIDDEN | os::FILE_ATTRIBUTE_SYSTEM);
  // A file nobody may write to reads as read-only, as Wine shows it.
  ASSERT_EQ(::removexattr(host.c_str(), "user.DOSATTRIB"), 0);
  // Once the xattr is gone, the host permissions alone decide, and with no write bit the file
  // reads as read-only.
  fs::permissions(host, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(os::GetFileAttributesW(path.c_str()), os::FILE_ATTRIBUTE_READONLY);
}

// ---- Rules the stand-in enforces itself ----

TEST_F(StandinFiles, ReadOnlyFilesRefuseWritesEvenForRoot) {
  const std::u16string path = At(u"VantorToolbar1.dll");
  const std::u16string other = At(u"other.dll");
  MakeFile(path, "old library");
  MakeFile(other, "new");
  ASSERT_TRUE(os::SetFileAttributesW(path.c_str(),
                                     os::FILE_ATTRIBUTE_READONLY | os::FILE_ATTRIBUTE_ARCHIVE));
  struct Row {
    const char* what;
    DWORD access;
    DWORD creation;
  };
  // Every creation mode that writes or replaces the file is covered, including OPEN_ALWAYS with
  // read access added.
  const Row rows[] = {
      {"open for writing", os::GENERIC_WRITE, os::OPEN_EXISTING},
      {"open for reading and writing", os::GENERIC_READ | os::GENERIC_WRITE, os::OPEN_ALWAYS},
      {"replace", os::GENERIC_WRITE, os::CREATE_ALWAYS},
      {"truncate", os::GENERIC_WRITE, os::TRUNCATE_EXISTING},
  };
  for (const Row& row : rows) {
    os::SetLastError(kPoisonError);
    HANDLE file = os::CreateFileW(path.c_str(), row.access, 0, nullptr, row.creation,
                                  os::FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << row.what;
    EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_ACCESS_DENIED)) << row.what;
  }
  os::SetLastError(kPoisonError);
  // CopyFileW onto a read-only target is refused in the same way. The final false argument allows
  // overwriting, so only the attribute can stop the copy.
  EXPECT_FALSE(os::CopyFileW(other.c_str(), path.c_str(), false));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_ACCESS_DENIED));
  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::DeleteFileW(path.c_str()));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_ACCESS_DENIED));
  // None of the refused calls touched the bytes on the host.
  EXPECT_EQ(ReadHostFile(HostOf(path)), "old library");

  // Reading is fine.
  HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, nullptr,
                                os::OPEN_EXISTING, 0, nullptr);
  // Read access with sharing for reading still opens the read-only file.
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  os::CloseHandle(file);
}

// Windows documents that neither CreateFileW with CREATE_ALWAYS nor CopyFileW
// replaces a hidden file that the caller does not ask to stay hidden. Wine
// does not enforce it, so the rule is checked here only.
TEST_F(StandinFiles, HiddenFilesAreNotReplacedUnasked) {
  const std::u16string path = At(u"hidden.dat");
  const std::u16string other = At(u"other.dat");
  MakeFile(path, "secret");
  MakeFile(other, "x");
  ASSERT_TRUE(
      os::SetFileAttributesW(path.c_str(), os::FILE_ATTRIBUTE_HIDDEN | os::FILE_ATTRIBUTE_ARCHIVE));

  os::SetLastError(kPoisonError);
  // A replacement that asks only for NORMAL would drop HIDDEN, so it is refused.
  HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS,
                                os::FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_ACCESS_DENIED));
  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::CopyFileW(other.c_str(), path.c_str(), false));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadHostFile(HostOf(path)), "secret");

  os::SetLastError(kPoisonError);
  // Asking for HIDDEN keeps the file hidden, so the replacement goes ahead. As on Windows, a
  // successful CREATE_ALWAYS over an existing file sets ERROR_ALREADY_EXISTS.
  file = os::CreateFileW(path.c_str(), os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS,
                         os::FILE_ATTRIBUTE_HIDDEN, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_ALREADY_EXISTS));
  os::CloseHandle(file);
  // After the replacement the file carries HIDDEN plus the ARCHIVE that every written file gets.
  EXPECT_EQ(os::GetFileAttributesW(path.c_str()),
            os::FILE_ATTRIBUTE_HIDDEN | os::FILE_ATTRIBUTE_ARCHIVE);
  // The replacement emptied the file.
  EXPECT_EQ(ReadHostFile(HostOf(path)), "");

  // Truncating in place is not replacing: allowed.
  WriteHostFile(HostOf(path), "again");
  // The contents are refilled on the host first, so the empty result below shows that
  // TRUNCATE_EXISTING really cut the file.
  file = os::CreateFileW(path.c_str(), os::GENERIC_WRITE, 0, nullptr, os::TRUNCATE_EXISTING,
                         os::FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << "error " << os::GetLastError();
  os::CloseHandle(file);
  EXPECT_EQ(ReadHostFile(HostOf(path)), "");
}

TEST_F(StandinFiles, FileHeldByAnotherProcessIsInUse) {
  const std::u16string library = At(u"VantorToolbar1.dll");
  const std::u16string fresh = At(u"fresh.dll");
  MakeFile(library, "loaded");
  MakeFile(fresh, "new build");
  const fs::path host = HostOf(library);
  // The holder takes a host flock on the host file, standing in for a program that keeps the
  // library open.
  Holder browser(host);
  ASSERT_FALSE(OtherProcessCanLock(host)) << "the holder did not take its lock";

  struct Row {
    const char* what;
    DWORD access;
    DWORD share;
    DWORD creation;
  };
  // Any write access is refused whatever the share mode, and so is a read that shares nothing.
  // Each refusal gives ERROR_SHARING_VIOLATION.
  const Row refused[] = {
      {"replace", os::GENERIC_WRITE, 0, os::CREATE_ALWAYS},
      {"open for writing", os::GENERIC_WRITE, os::FILE_SHARE_READ | os::FILE_SHARE_WRITE,
       os::OPEN_EXISTING},
      {"truncate", os::GENERIC_WRITE, os::FILE_SHARE_READ, os::TRUNCATE_EXISTING},
      {"read, sharing nothing", os::GENERIC_READ, 0, os::OPEN_EXISTING},
  };
  for (const Row& row : refused) {
    os::SetLastError(kPoisonError);
    HANDLE file = os::CreateFileW(library.c_str(), row.access, row.share, nullptr, row.creation,
                                  os::FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << row.what;
    EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_SHARING_VIOLATION)) << row.what;
  }
  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::DeleteFileW(library.c_str()));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_SHARING_VIOLATION));
  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::CopyFileW(fresh.c_str(), library.c_str(), false));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_SHARING_VIOLATION));
  // None of the refused calls touched the bytes on the host.
  EXPECT_EQ(ReadHostFile(host), "loaded");

  // A loaded library can still be read and copied.
  HANDLE reader = os::CreateFileW(library.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, nullptr,
                                  os::OPEN_EXISTING, 0, nullptr);
  // A read that shares reading is compatible with the holder's lock.
  EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "error " << os::GetLastError();
  os::CloseHandle(reader);
  // The last argument is true, so the copy fails if copy.dll already exists. This proves the copy
  // made a new file rather than overwriting one.
  EXPECT_TRUE(os::CopyFileW(library.c_str(), At(u"copy.dll").c_str(), true))
      << "error " << os::GetLastError();

  // Release waits until the lock is really gone, so the delete right after it can succeed.
  browser.Release();
  EXPECT_TRUE(os::DeleteFileW(library.c_str())) << "error " << os::GetLastError();
}

// Two installers share the temporary library's name: one must not copy the
// file while the other is still writing it. Windows opens a copy's source
// sharing reading and deletion only, so a handle that writes the file, in
// any process, keeps the copy out.
TEST_F(StandinFiles, FileWrittenByAnotherProcessIsNotCopied) {
  const std::u16string temporary = At(u"vantorbar.dll");
  MakeFile(temporary, "half");
  // The child sends one byte through this pipe to say whether it opened the file.
  int ready[2];
  // The parent closes its write end of this pipe to let the child go. The child's read then
  // returns at end of file.
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  if (child == 0) {
    // The other installer, in the middle of its extraction.
    ::close(ready[0]);
    ::close(release[1]);
    // The child holds write access and shares reading only, as an installer extracting the library
    // would.
    HANDLE file = os::CreateFileW(temporary.c_str(), os::GENERIC_WRITE, os::FILE_SHARE_READ,
                                  nullptr, os::CREATE_ALWAYS, 0, nullptr);
    char opened = file != INVALID_HANDLE_VALUE ? 1 : 0;
    (void)!::write(ready[1], &opened, 1);
    // The child blocks here until the parent closes the write end.
    char end;
    (void)!::read(release[0], &end, 1);
    os::CloseHandle(file);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char opened = 0;
  // The parent waits for the byte, so the checks below run only while the child's handle is open.
  ASSERT_EQ(::read(ready[0], &opened, 1), 1);
  ASSERT_EQ(opened, 1) << "the writer could not open the file";

  os::SetLastError(kPoisonError);
  // The copy opens its source without sharing writing. That conflicts with the child's write
  // access, so the copy fails before it creates any target.
  EXPECT_FALSE(os::CopyFileW(temporary.c_str(), At(u"VantorToolbar1.dll").c_str(), false));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(fs::exists(HostOf(At(u"VantorToolbar1.dll"))));
  struct Row {
    const char* what;
    DWORD share;
    bool opens;
  };
  // A new open must share every access that existing handles hold. Only the reader that shares
  // writing fits alongside the child's write handle.
  const Row readers[] = {
      {"reader sharing reading", os::FILE_SHARE_READ, false},
      {"reader sharing reading and deletion", os::FILE_SHARE_READ | os::FILE_SHARE_DELETE, false},
      {"reader sharing writing", os::FILE_SHARE_READ | os::FILE_SHARE_WRITE, true},
  };
  for (const Row& row : readers) {
    HANDLE file = os::CreateFileW(temporary.c_str(), os::GENERIC_READ, row.share, nullptr,
                                  os::OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, row.opens) << row.what;
    if (file != INVALID_HANDLE_VALUE) {
      os::CloseHandle(file);
    }
  }

  // The writer done, the copy goes ahead.
  ::close(release[1]);
  // This reaps the child after its handle is closed, so the copy below sees the file free.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  EXPECT_TRUE(os::CopyFileW(temporary.c_str(), At(u"VantorToolbar1.dll").c_str(), false))
      << "error " << os::GetLastError();
}

TEST_F(StandinFiles, OwnHandlesShowOtherProcessesTheFileInUse) {
  const std::u16string path = At(u"busy.bin");
  MakeFile(path, "x");
  const fs::path host = HostOf(path);
  struct Row {
    const char* what;
    DWORD access;
    DWORD share;
    bool locks;
  };
  // Rows: a writer sharing nothing and a reader sharing only reading must show the file as in use
  // to other processes. A reader sharing everything, and a handle with no access at all, must not.
  const Row rows[] = {
      {"writer sharing nothing", os::GENERIC_WRITE, 0, true},
      {"reader sharing reading", os::GENERIC_READ, os::FILE_SHARE_READ, true},
      {"reader sharing everything", os::GENERIC_READ,
       os::FILE_SHARE_READ | os::FILE_SHARE_WRITE | os::FILE_SHARE_DELETE, false},
      {"attributes only", 0, 0, false},
  };
  for (const Row& row : rows) {
    HANDLE file = os::CreateFileW(path.c_str(), row.access, row.share, nullptr, os::OPEN_EXISTING,
                                  0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << row.what;
    EXPECT_EQ(OtherProcessCanLock(host), !row.locks) << row.what;
    ASSERT_TRUE(os::CloseHandle(file));
    // Closing the only handle must drop the host lock at once.
    EXPECT_TRUE(OtherProcessCanLock(host)) << row.what << ", after closing";
  }

  // Two handles sharing reading hold the lock together, until the last goes.
  HANDLE first = os::CreateFileW(path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, nullptr,
                                 os::OPEN_EXISTING, 0, nullptr);
  HANDLE second = os::CreateFileW(path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, nullptr,
                                  os::OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_NE(second, INVALID_HANDLE_VALUE) << "error " << os::GetLastError();
  os::CloseHandle(first);
  // Closing the first of two handles leaves the lock in place.
  EXPECT_FALSE(OtherProcessCanLock(host));
  os::CloseHandle(second);
  EXPECT_TRUE(OtherProcessCanLock(host));
}

TEST_F(StandinFiles, ShortWriteOnAFullDisk) {
  const std::u16string path = At(u"full.bin");
  // The host file is a link to /dev/full, where every write fails because the device is full.
  fs::create_symlink("/dev/full", HostOf(path));
  HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_WRITE, 0, nullptr, os::OPEN_EXISTING,
                                os::FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << os::GetLastError();
  DWORD written = 77;
  os::SetLastError(kPoisonError);
  // The failed write must report ERROR_DISK_FULL and set the written count to 0, replacing the 77
  // placed there.
  EXPECT_FALSE(os::WriteFile(file, "0123456789", 10, &written, nullptr));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_DISK_FULL));
  EXPECT_EQ(written, 0u);
  os::CloseHandle(file);
}

TEST_F(StandinFiles, FailedCopyLeavesTheTargetAlone) {
  // A source whose reading fails: this process's memory at address 0.
  const std::u16string source = At(u"unreadable.bin");
  const std::u16string target = At(u"target.bin");
  fs::create_symlink("/proc/self/mem", HostOf(source));
  MakeFile(target, "previous");
  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::CopyFileW(source.c_str(), target.c_str(), false));
  // The copy must set some error, but which one is not fixed, because the host's read error can
  // vary.
  EXPECT_NE(os::GetLastError(), kPoisonError);
  EXPECT_EQ(ReadHostFile(HostOf(target)), "previous");
  // After the failure the folder must hold only the two files the test made, with no temporary or
  // partial target left over.
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(HostOf(target).parent_path())) {
    left.push_back(entry.path().filename().string());
  }
  // The names are sorted because directory_iterator gives no fixed order.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"target.bin", "unreadable.bin"}));
}

// A process killed in the middle of a copy (the installer, by a user or a
// shutdown) leaves no partial target and no stray file that nothing would
// ever delete. The source is a FIFO, so the copy is halfway when it waits.
TEST_F(StandinFiles, CopyKilledHalfwayLeavesNothing) {
  const std::u16string source = At(u"slow.bin");
  const std::u16string target = At(u"VantorToolbar1.dll");
  ASSERT_EQ(::mkfifo(HostOf(source).c_str(), 0600), 0);
  const fs::path folder = HostOf(source).parent_path();
  // The child copies from the FIFO. It blocks there until the parent opens the write end, and then
  // again each time the FIFO is empty.
  pid_t child = ::fork();
  if (child == 0) {
    os::CopyFileW(source.c_str(), target.c_str(), false);
    ::_exit(0);
  }
  // Opening for writing blocks until the copying child has opened the FIFO for reading.
  int fifo = ::open(HostOf(source).c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0);
  // Eight chunks of 16384 bytes, 131072 in all, are pushed through. The write end stays open, so
  // the copy never sees the end of the data and cannot finish.
  const std::string chunk(16384, 'x');
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(::write(fifo, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
  }
  // Written through the pipe means read by the copy; give it a moment to
  // put the last chunk into its file too.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(fifo);
  // If the child exited normally, the copy completed or gave up on its own, and the check below
  // would prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the copy ended before it was killed";
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    left.push_back(entry.path().filename().string());
  }
  // One entry is expected: the FIFO. Neither a partial target nor a temporary file may remain
  // after the kill.
  EXPECT_EQ(left, (std::vector<std::string>{"slow.bin"}));
}

// A loaded library is held as Windows holds a mapped image, in this process
// and against others: it can be read and copied, not written, replaced or
// deleted.
TEST_F(StandinFiles, LoadedLibraryIsHeldForTheProcesssLife) {
  const std::u16string library = At(u"VantorToolbar1.dll");
  // A real loadable image is copied into place through the host, so that LoadLibraryW has
  // something it can map.
  WriteHostFile(HostOf(library),
                ReadHostFile(std::string(VT_TEST_PAYLOAD_DIR) + "/sample_toolbar.so"));
  MakeFile(At(u"fresh.dll"), "new build");
  const fs::path host = HostOf(library);
  // Before loading, nothing holds the file.
  ASSERT_TRUE(OtherProcessCanLock(host));
  // The library is not freed in this test, so the hold lasts for the rest of the process.
  ASSERT_NE(os::LoadLibraryW(library.c_str()), nullptr) << "error " << os::GetLastError();
  EXPECT_FALSE(OtherProcessCanLock(host));

  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::DeleteFileW(library.c_str()));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_SHARING_VIOLATION));
  os::SetLastError(kPoisonError);
  EXPECT_FALSE(os::CopyFileW(At(u"fresh.dll").c_str(), library.c_str(), false));
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_SHARING_VIOLATION));
  // Write access is refused even when reading and writing are both shared.
  HANDLE writer = os::CreateFileW(library.c_str(), os::GENERIC_WRITE,
                                  os::FILE_SHARE_READ | os::FILE_SHARE_WRITE, nullptr,
                                  os::OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  // Copying to a new name, with the call failing if the target exists, is still allowed from a
  // loaded library.
  EXPECT_TRUE(os::CopyFileW(library.c_str(), At(u"copy.dll").c_str(), true))
      << "error " << os::GetLastError();
}

// A library cut short (a full disk, a copy whose source another installer
// was rewriting) is refused as a bad image, at any length, instead of
// mapping pages past its end, which would kill the process with SIGBUS.
TEST_F(StandinFiles, LibraryCutShortIsABadImage) {
  const std::string whole = ReadHostFile(std::string(VT_TEST_PAYLOAD_DIR) + "/sample_toolbar.so");
  // The image must be longer than 4096 bytes so that the 64 and 4096 byte lengths really cut it
  // short.
  ASSERT_GT(whole.size(), 4096u);
  // Every length ends before the last segment that loading maps, in any
  // build (the sample's segments reach past 16 KiB; its debug data follows).
  for (std::size_t length : {std::size_t{64}, std::size_t{4096}, std::size_t{8192}}) {
    // Each length gets its own file name, for example VantorToolbar64.dll, so every load meets a
    // fresh file.
    const std::u16string path =
        At(u"VantorToolbar" + standin::Utf8ToUtf16(std::to_string(length)) + u".dll");
    WriteHostFile(HostOf(path), whole.substr(0, length));
    os::SetLastError(kPoisonError);
    EXPECT_EQ(os::LoadLibraryW(path.c_str()), nullptr) << length << " bytes";
    // Every cut length fails with ERROR_BAD_EXE_FORMAT instead of loading.
    EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_BAD_EXE_FORMAT)) << length;
  }
}

TEST_F(StandinFiles, ShellFoldersAreTheMachines) {
  const standin::Machine& machine = standin::Machine::Current();
  struct Row {
    int csidl;
    std::u16string expected;
  };
  // Each CSIDL must give back exactly the path the machine reports for that folder.
  const Row rows[] = {
      {os::CSIDL_COMMON_APPDATA, machine.CommonAppData()},
      {os::CSIDL_APPDATA, machine.UserAppData()},
      {os::CSIDL_PROGRAM_FILES, machine.ProgramFiles()},
  };
  for (const Row& row : rows) {
    char16_t path[os::MAX_PATH] = {};
    EXPECT_EQ(os::SHGetFolderPathW(nullptr, row.csidl, nullptr, os::SHGFP_TYPE_CURRENT, path),
              os::S_OK);
    EXPECT_EQ(Show(path), Show(row.expected));
  }

  // A missing folder is an error unless its creation is asked for.
  const fs::path host = HostOf(machine.CommonAppData());
  fs::remove_all(host);
  char16_t path[os::MAX_PATH];
  // Filling the buffer with '?' lets the test show that the failing call still writes an empty
  // string.
  std::fill(std::begin(path), std::end(path), u'?');
  // Without the create flag, a missing folder gives E_FAIL and leaves the folder absent.
  EXPECT_EQ(os::SHGetFolderPathW(nullptr, os::CSIDL_COMMON_APPDATA, nullptr, 0, path), os::E_FAIL);
  EXPECT_EQ(path[0], 0);
  EXPECT_FALSE(fs::exists(host));
  // CSIDL_FLAG_CREATE makes the call create the folder on the host and then return its path.
  EXPECT_EQ(os::SHGetFolderPathW(nullptr, os::CSIDL_COMMON_APPDATA | os::CSIDL_FLAG_CREATE, nullptr,
                                 0, path),
            os::S_OK);
  EXPECT_EQ(Show(path), Show(machine.CommonAppData()));
  EXPECT_TRUE(fs::is_directory(host));
}

TEST_F(StandinFiles, TempPathIsTheUsersUnlessTmpNamesAWindowsFolder) {
  struct Env {
    const char* name;
    std::optional<std::string> saved;
  };
  // Both variables are saved and removed first, so the first check sees neither one, and the end
  // of the test can restore them.
  Env env[] = {{"TMP", std::nullopt}, {"TEMP", std::nullopt}};
  for (Env& e : env) {
    if (const char* value = std::getenv(e.name)) {
      e.saved = value;
    }
    ::unsetenv(e.name);
  }
  // The string is cut to the length the call returns, not to the first NUL in the buffer.
  auto temp = [] {
    char16_t buffer[os::MAX_PATH] = {};
    os::DWORD length = os::GetTempPathW(os::MAX_PATH, buffer);
    return std::u16string(buffer, length);
  };
  // With neither variable set, the result is the machine's user temp folder with a trailing
  // backslash added.
  EXPECT_EQ(Show(temp()), Show(standin::Machine::Current().UserTemp() + u"\\"));
  ::setenv("TMP", "/tmp", 1);
  // TMP holds a host path, not a Windows one, so it is ignored and the result does not change.
  EXPECT_EQ(Show(temp()), Show(standin::Machine::Current().UserTemp() + u"\\"));
  ::setenv("TEMP", "C:/Other/Temp", 1);
  // TEMP, when TMP is unusable, may use forward slashes. They come back as backslashes, with a
  // trailing backslash added.
  EXPECT_EQ(Show(temp()), "C:\\Other\\Temp\\");
  ::setenv("TMP", "C:\\Mine\\", 1);
  // A Windows path in TMP wins over TEMP, and its existing trailing backslash is not doubled.
  EXPECT_EQ(Show(temp()), "C:\\Mine\\");
  // This puts each variable back as it was before the test, including unset.
  for (Env& e : env) {
    if (e.saved) {
      ::setenv(e.name, e.saved->c_str(), 1);
    } else {
      ::unsetenv(e.name);
    }
  }
}

TEST_F(StandinFiles, AdministratorWritesProgramFiles) {
  // The test depends on the default scratch machine's user being an administrator, so it stops if
  // that is not so.
  ASSERT_TRUE(standin::Machine::Current().Config().administrator);
  const std::u16string folder = standin::Machine::Current().ProgramFiles() + u"\\Vantor";
  EXPECT_TRUE(os::CreateDirectoryW(folder.c_str(), nullptr)) << "error " << os::GetLastError();
}

// A machine whose user is not an administrator.
class LimitedUser : public ::testing::Test {
 protected:
  // The fixture sets up a machine of its own under a temporary root instead of a test::Scratch. It
  // saves any earlier VANTOR_ROOT so that TearDown can restore it.
  void SetUp() override {
    if (const char* value = std::getenv("VANTOR_ROOT")) {
      savedRoot_ = value;
    }
    // mkdtemp replaces the X characters in place, so pattern then holds the name of the new
    // folder.
    char pattern[] = "/tmp/vt-limited-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::ofstream(root_ / "machine.ini") << "[windows]\nversion = 5.1\nservice_pack = 2\n"
                                            "[user]\nname = user\nadministrator = false\n";
    ::setenv("VANTOR_ROOT", root_.c_str(), 1);
    // The machine is read after VANTOR_ROOT changes, and the assertion below confirms it picked up
    // this root's machine.ini.
    const standin::Machine& machine = standin::Machine::Current();
    ASSERT_FALSE(machine.Config().administrator);
    // The folders the test writes into, whether or not the machine seeded them.
    for (const std::u16string& folder :
         {machine.ProgramFiles(), machine.CommonAppData(), machine.UserTemp()}) {
      fs::create_directories(HostOf(folder));
    }
  }
  void TearDown() override {
    if (savedRoot_) {
      ::setenv("VANTOR_ROOT", savedRoot_->c_str(), 1);
    } else {
      ::unsetenv("VANTOR_ROOT");
    }
    std::error_code ignored;
    // The error_code form keeps a failed clean-up from throwing out of TearDown.
    fs::remove_all(root_, ignored);
  }

 private:
  std::optional<std::string> savedRoot_;
  fs::path root_;
};

TEST_F(LimitedUser, CannotChangeProgramFilesNorSharedData) {
  const standin::Machine& machine = standin::Machine::Current();
  const std::u16string programs = machine.ProgramFiles();
  const std::u16string shared = machine.CommonAppData();
  const std::u16string temp = machine.UserTemp();
  WriteHostFile(HostOf(programs) / "Existing.dll", "old");
  // This file in the user's temp folder is both proof that it stays writable and the source for
  // the copy attempt.
  HANDLE scratch = os::CreateFileW((temp + u"\\mine.bin").c_str(), os::GENERIC_WRITE, 0, nullptr,
                                   os::CREATE_ALWAYS, os::FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(scratch, INVALID_HANDLE_VALUE) << "the user's own folders stay writable";
  os::CloseHandle(scratch);

  auto createFile = [](const std::u16string& path) {
    HANDLE file = os::CreateFileW(path.c_str(), os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS,
                                  os::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      return false;
    }
    os::CloseHandle(file);
    return true;
  };
  // An upper-cased copy of the program files path shows that the rule is applied without regard to
  // case.
  std::u16string upper = programs;
  for (char16_t& c : upper) {
    c = standin::UpcaseUnit(c);
  }
  // Each attempt clears the last error first, then expects the action to fail with
  // ERROR_ACCESS_DENIED in particular.
  auto attempt = [](const char* what, auto&& action) {
    os::SetLastError(kPoisonError);
    bool done = action();
    EXPECT_FALSE(done) << what;
    EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_ACCESS_DENIED)) << what;
  };
  attempt("folder in program files",
          [&] { return os::CreateDirectoryW((programs + u"\\Vantor").c_str(), nullptr) != 0; });
  attempt("file in program files", [&] { return createFile(programs + u"\\new.dll"); });
  attempt("file in program files, other case", [&] { return createFile(upper + u"\\new.dll"); });
  attempt("copy into program files", [&] {
    return os::CopyFileW((temp + u"\\mine.bin").c_str(), (programs + u"\\copy.dll").c_str(),
                         false) != 0;
  });
  // "existing.dll" matches the planted "Existing.dll" without regard to case, so this is a
  // replacement rather than a new file.
  attempt("replace in program files", [&] { return createFile(programs + u"\\existing.dll"); });
  attempt("delete in program files",
          [&] { return os::DeleteFileW((programs + u"\\existing.dll").c_str()) != 0; });
  attempt("attributes in program files", [&] {
    return os::SetFileAttributesW((programs + u"\\existing.dll").c_str(),
                                  os::FILE_ATTRIBUTE_HIDDEN) != 0;
  });
  attempt("file in shared data", [&] { return createFile(shared + u"\\x.xml"); });
  os::SetLastError(kPoisonError);
  // SHCreateDirectoryExW returns its error code directly and also sets it as the last error. Both
  // are checked.
  EXPECT_EQ(
      os::SHCreateDirectoryExW(nullptr, (shared + u"\\Vantor\\Custom Buttons").c_str(), nullptr),
      os::ERROR_ACCESS_DENIED);
  EXPECT_EQ(os::GetLastError(), static_cast<DWORD>(os::ERROR_ACCESS_DENIED));

  // None of the refused attempts changed the planted file or left a folder behind.
  EXPECT_EQ(ReadHostFile(HostOf(programs) / "Existing.dll"), "old");
  EXPECT_FALSE(fs::exists(HostOf(programs) / "Vantor"));
  EXPECT_FALSE(fs::exists(HostOf(shared) / "Vantor"));
  // Reading is allowed.
  HANDLE reader = os::CreateFileW((programs + u"\\existing.dll").c_str(), os::GENERIC_READ,
                                  os::FILE_SHARE_READ, nullptr, os::OPEN_EXISTING, 0, nullptr);
  // A read that shares reading still opens files in program files for the limited user.
  EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "error " << os::GetLastError();
  os::CloseHandle(reader);
}

}  // namespace
}  // namespace vt
