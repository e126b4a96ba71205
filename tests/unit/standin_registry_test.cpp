// The stand-in machine and its registry where no Windows counterpart can
// check them: what a new machine holds, what machine.ini changes, the
// limited user, switching machines, a damaged database, a database that
// another program keeps locked, threads.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/registry.h"
#include "os/standin/machine.h"
#include "os/standin/registry_database.h"
#include "os/standin/text_encoding.h"
#include "support/scratch.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using os::BYTE;
using os::DWORD;
using os::HKEY;
using os::HKEY_CURRENT_USER;
using os::HKEY_LOCAL_MACHINE;
using os::LSTATUS;

// Converts UTF-16 to UTF-8, so that comparisons with narrow literals work and gtest failure
// messages print readable text.
std::string Show(const std::u16string& text) { return standin::Utf16ToUtf8(text); }

// Builds the bytes a string value stores: each UTF-16 unit as a little-endian byte pair, then a
// two-byte terminator. For u"x" this gives four bytes (0x78 0x00 0x00 0x00), which is why several
// calls below pass a size of 4.
std::vector<BYTE> WithNull(const std::u16string& text) {
  std::vector<BYTE> out;
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  // The terminator is counted as part of the data, so a stored string compares equal only if the
  // registry kept its null as well.
  out.insert(out.end(), {0, 0});
  return out;
}

// The raw bytes of a value, or nothing when it cannot be read.
std::optional<std::vector<BYTE>> Read(HKEY root, const std::u16string& key, const char16_t* value) {
  // The size goes in as the buffer's capacity and comes back as the stored length, which the
  // resize then keeps. Every value these tests read through this helper is a short string, well
  // under 1024 bytes.
  std::vector<BYTE> data(1024);
  DWORD size = static_cast<DWORD>(data.size());
  // Any failure maps to nullopt, so a missing key, a missing value and a too-small buffer all look
  // the same to callers.
  if (os::SHGetValueW(root, key.c_str(), value, nullptr, data.data(), &size) != os::ERROR_SUCCESS) {
    return std::nullopt;
  }
  data.resize(size);
  return data;
}

// Reads the whole file in binary mode, so a check against the file's text is exact to the byte.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets an environment variable for one scope.
class EnvVar {
 public:
  // The old value is saved before anything changes, so that the destructor can put it back; a null
  // value means "unset for this scope".
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      saved_ = old;
    }
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvVar() {
    // Restores the previous value, or removes the variable if it did not exist before. Nested
    // EnvVars on the same name therefore unwind correctly in reverse order of construction, as in
    // DefaultRootFollowsTheEnvironment.
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the caller's string must outlive the object; every use here
  // passes a literal or a path that lives longer.
  const char* name_;
  std::optional<std::string> saved_;
};

// A machine folder prepared by hand before its first use.
class PreparedMachine {
 public:
  // mkdtemp fills in the Xs in place and creates a uniquely named folder. Without that folder no
  // test can run, so failure aborts. machine.ini is written before VANTOR_ROOT points at the
  // folder, so the machine finds it on its first use.
  explicit PreparedMachine(const std::string& ini) {
    char pattern[] = "/tmp/vt-prepared-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      std::abort();
    }
    root_ = pattern;
    std::ofstream(root_ / "machine.ini") << ini;
    // Held in an optional, so the destructor can restore the environment before it removes the
    // folder.
    env_.emplace("VANTOR_ROOT", root_.c_str());
  }
  ~PreparedMachine() {
    // VANTOR_ROOT is restored first, so the variable no longer names the folder once it is gone.
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    env_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
  std::optional<EnvVar> env_;
};

// A Windows 5.0 SP2 build 2195 machine whose named user is not an administrator; two tests start
// from it.
constexpr char kLimitedWindows2000[] =
    "[windows]\nversion = 5.0\nservice_pack = 2\nbuild = 2195\n"
    "[user]\nname = Alice\nadministrator = false\n";

// No machine.ini exists beforehand here, so every value checked is what seeding chooses by
// default: Windows 5.1 SP2 build 2600, user "user", administrator.
TEST(StandinMachine, NewMachineIsSeeded) {
  test::Scratch scratch;
  const standin::Machine& machine = standin::Machine::Current();
  EXPECT_EQ(machine.Root().string(), std::getenv("VANTOR_ROOT"));
  const standin::MachineConfig& config = machine.Config();
  EXPECT_EQ(config.windowsMajor, 5u);
  EXPECT_EQ(config.windowsMinor, 1u);
  EXPECT_EQ(config.servicePack, 2u);
  EXPECT_EQ(config.build, 2600u);
  EXPECT_EQ(config.userName, "user");
  EXPECT_TRUE(config.administrator);

  // These are host paths under DriveC, so they use '/'. The accessors checked below return the
  // Windows form, with a drive letter and backslashes.
  for (const char* folder :
       {"Program Files", "Program Files/Internet Explorer", "Program Files/Common Files",
        "Documents and Settings/All Users/Application Data",
        "Documents and Settings/user/Application Data",
        "Documents and Settings/user/Local Settings/Temp", "WINDOWS/system32"}) {
    EXPECT_TRUE(fs::is_directory(machine.DriveC() / folder)) << folder;
  }
  EXPECT_EQ(Show(machine.ProgramFiles()), "C:\\Program Files");
  EXPECT_EQ(Show(machine.CommonAppData()),
            "C:\\Documents and Settings\\All Users\\Application Data");
  EXPECT_EQ(Show(machine.UserAppData()), "C:\\Documents and Settings\\user\\Application Data");
  EXPECT_EQ(Show(machine.UserTemp()), "C:\\Documents and Settings\\user\\Local Settings\\Temp");

  // A null value name reads the key's default value, as in the LocalServer32 row.
  struct Row {
    HKEY root;
    std::u16string key;
    const char16_t* value;
    std::u16string text;
  };
  const std::u16string version = u"Software\\Microsoft\\Windows\\CurrentVersion";
  const Row rows[] = {
      {HKEY_LOCAL_MACHINE, version, u"ProgramFilesDir", u"C:\\Program Files"},
      {HKEY_LOCAL_MACHINE, version, u"CommonFilesDir", u"C:\\Program Files\\Common Files"},
      {HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Internet Explorer", u"Version", u"6.0.2900.2180"},
      {os::HKEY_CLASSES_ROOT, u"CLSID\\{0002DF01-0000-0000-C000-000000000046}\\LocalServer32",
       nullptr, u"\"C:\\Program Files\\Internet Explorer\\iexplore.exe\""},
      {HKEY_LOCAL_MACHINE, version + u"\\Explorer\\Shell Folders", u"Common AppData",
       u"C:\\Documents and Settings\\All Users\\Application Data"},
      {HKEY_CURRENT_USER, version + u"\\Explorer\\Shell Folders", u"AppData",
       u"C:\\Documents and Settings\\user\\Application Data"},
      {HKEY_CURRENT_USER, version + u"\\Explorer\\Shell Folders", u"Local Settings",
       u"C:\\Documents and Settings\\user\\Local Settings"},
  };
  // Each value is compared byte for byte with WithNull, so the seeded strings must include their
  // terminator.
  for (const Row& row : rows) {
    std::optional<std::vector<BYTE>> stored = Read(row.root, row.key, row.value);
    // ASSERT rather than EXPECT, because the dereference on the next line would be invalid for an
    // empty optional.
    ASSERT_TRUE(stored) << Show(row.key);
    EXPECT_EQ(*stored, WithNull(row.text)) << Show(row.key);
  }
}

// A machine.ini written before first use decides what the machine is; the
// seeding fills in the rest and leaves the file alone.
TEST(StandinMachine, MachineIniWrittenBeforeFirstUseIsRespected) {
  PreparedMachine prepared(kLimitedWindows2000);
  const standin::Machine& machine = standin::Machine::Current();
  // The machine must be the prepared folder; otherwise the checks below would test a different
  // machine.
  ASSERT_EQ(machine.Root(), prepared.Root());
  const standin::MachineConfig& config = machine.Config();
  EXPECT_EQ(config.windowsMajor, 5u);
  EXPECT_EQ(config.windowsMinor, 0u);
  EXPECT_EQ(config.servicePack, 2u);
  EXPECT_EQ(config.build, 2195u);
  EXPECT_EQ(config.userName, "Alice");
  EXPECT_FALSE(config.administrator);
  // The file matching its original text byte for byte shows that seeding neither rewrote nor
  // appended to it.
  EXPECT_EQ(ReadFile(prepared.Root() / "machine.ini"), kLimitedWindows2000);

  // With version 5.0 from the ini, the Windows folder is WINNT, where the 5.1 default machine
  // above has WINDOWS.
  EXPECT_EQ(Show(machine.WindowsDir()), "C:\\WINNT");
  EXPECT_TRUE(fs::is_directory(machine.DriveC() / "WINNT/system32"));
  EXPECT_TRUE(
      fs::is_directory(machine.DriveC() / "Documents and Settings/Alice/Local Settings/Temp"));
  // The per-user shell folder follows the user name from the ini, not the default "user".
  EXPECT_EQ(
      Read(HKEY_CURRENT_USER,
           u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", u"AppData"),
      WithNull(u"C:\\Documents and Settings\\Alice\\Application Data"));
}

TEST(StandinMachine, DefaultRootFollowsTheEnvironment) {
  // VANTOR_ROOT is unset first, because it overrides both other variables; it is checked last.
  EnvVar root("VANTOR_ROOT", nullptr);
  {
    EnvVar data("XDG_DATA_HOME", "/srv/data");
    // XDG_DATA_HOME is used when it is set; the inner scope then restores it before the HOME case.
    EXPECT_EQ(standin::DefaultRoot(), fs::path("/srv/data/vantor-setup/machine"));
  }
  // With XDG_DATA_HOME unset, the root falls back to HOME/.local/share.
  EnvVar data("XDG_DATA_HOME", nullptr);
  EnvVar home("HOME", "/home/someone");
  EXPECT_EQ(standin::DefaultRoot(), fs::path("/home/someone/.local/share/vantor-setup/machine"));
  // Set while HOME is still set, VANTOR_ROOT wins outright and is used as the root itself.
  EnvVar named("VANTOR_ROOT", "/elsewhere/machine");
  EXPECT_EQ(standin::DefaultRoot(), fs::path("/elsewhere/machine"));
}

// A limited user reads HKEY_LOCAL_MACHINE (and HKEY_CLASSES_ROOT, which
// lives there) but changes nothing in it; HKEY_CURRENT_USER is the user's.
TEST(StandinRegistry, LimitedUserCannotChangeTheMachine) {
  PreparedMachine prepared(kLimitedWindows2000);
  const std::u16string existing = u"Software\\Microsoft\\Internet Explorer";
  const std::vector<BYTE> data = WithNull(u"x");
  // Opens the existing key and closes it at once; only the status matters to the rows below.
  auto open = [&](os::REGSAM access) -> LSTATUS {
    HKEY key = nullptr;
    LSTATUS status = os::RegOpenKeyExW(HKEY_LOCAL_MACHINE, existing.c_str(), 0, access, &key);
    if (status == os::ERROR_SUCCESS) {
      os::RegCloseKey(key);
    }
    return status;
  };
  auto create = [&](const std::u16string& path, os::REGSAM access) -> LSTATUS {
    HKEY key = nullptr;
    LSTATUS status = os::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, access,
                                         nullptr, &key, nullptr);
    if (status == os::ERROR_SUCCESS) {
      os::RegCloseKey(key);
    }
    return status;
  };
  struct Row {
    const char* what;
    LSTATUS status;
  };
  // Each lambda runs once, in order, as the array is built; every row holds the status its call
  // returned.
  const Row rows[] = {
      {"open for reading", open(os::KEY_READ)},
      {"create an existing key for reading", create(existing, os::KEY_READ)},
      {"open with the maximum allowed", open(0x02000000)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.status, os::ERROR_SUCCESS) << row.what;
  }
  // Creating a key that does not exist is denied even when only read access is asked for, while
  // creating an existing key for reading succeeds above.
  const Row denied[] = {
      {"open for writing", open(os::KEY_WRITE)},
      {"open to set values", open(os::KEY_SET_VALUE)},
      {"open for everything", open(os::KEY_ALL_ACCESS)},
      {"create an existing key for writing", create(existing, os::KEY_READ | os::KEY_WRITE)},
      {"create a new key, even for reading", create(u"SOFTWARE\\Vantor", os::KEY_READ)},
      {"set a value on the root",
       os::RegSetValueExW(HKEY_LOCAL_MACHINE, u"v", 0, os::REG_SZ, data.data(), 4)},
      {"SHSetValueW", os::SHSetValueW(HKEY_LOCAL_MACHINE, existing.c_str(), u"Version", os::REG_SZ,
                                      data.data(), 4)},
      {"SHSetValueW on classes",
       os::SHSetValueW(os::HKEY_CLASSES_ROOT, u".vantor", nullptr, os::REG_SZ, data.data(), 4)},
      {"SHDeleteValueW", os::SHDeleteValueW(HKEY_LOCAL_MACHINE, existing.c_str(), u"Version")},
      {"SHDeleteKeyW", os::SHDeleteKeyW(HKEY_LOCAL_MACHINE, existing.c_str())},
  };
  for (const Row& row : denied) {
    EXPECT_EQ(row.status, os::ERROR_ACCESS_DENIED) << row.what;
  }
  // Asking for the maximum allowed succeeds, but for this user the handle it yields is read-only,
  // as the next call shows.
  HKEY most = nullptr;
  ASSERT_EQ(os::RegOpenKeyExW(HKEY_LOCAL_MACHINE, existing.c_str(), 0, 0x02000000, &most),
            os::ERROR_SUCCESS);
  EXPECT_EQ(os::RegSetValueExW(most, u"Version", 0, os::REG_SZ, data.data(), 4),
            os::ERROR_ACCESS_DENIED)
      << "the maximum a limited user is allowed there is reading";
  os::RegCloseKey(most);

  // After all the denied calls, the seeded value is unchanged and no new key exists, so none of
  // them had a partial effect.
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, existing, u"Version"), WithNull(u"6.0.2900.2180"));
  HKEY key = nullptr;
  EXPECT_EQ(os::RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vantor", 0, os::KEY_READ, &key),
            os::ERROR_FILE_NOT_FOUND);
  // The same kind of write to HKEY_CURRENT_USER succeeds, so the denials above come from the
  // machine hive and not from the user.
  EXPECT_EQ(
      os::SHSetValueW(HKEY_CURRENT_USER, u"Software\\Vantor", u"v", os::REG_SZ, data.data(), 4),
      os::ERROR_SUCCESS);
}

// Every call asks for the current machine: a new VANTOR_ROOT is a new
// registry, and the old machine's handles are no longer valid.
TEST(StandinRegistry, FollowsTheCurrentMachine) {
  test::Scratch first;
  const std::vector<BYTE> data = WithNull(u"first");
  ASSERT_EQ(os::SHSetValueW(HKEY_CURRENT_USER, u"Software\\Which", u"v", os::REG_SZ, data.data(),
                            static_cast<DWORD>(data.size())),
            os::ERROR_SUCCESS);
  // Opened under the first machine and used inside the second scope to show that handles are bound
  // to their machine.
  HKEY key = nullptr;
  ASSERT_EQ(os::RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Which", 0, os::KEY_READ, &key),
            os::ERROR_SUCCESS);
  const fs::path firstRoot = standin::Machine::Current().Root();
  {
    test::Scratch second;
    EXPECT_NE(standin::Machine::Current().Root(), firstRoot);
    // The value written under the first machine is invisible from the second.
    EXPECT_FALSE(Read(HKEY_CURRENT_USER, u"Software\\Which", u"v"));
    DWORD size = 0;
    // The stale handle fails as invalid rather than reaching into the second machine's registry.
    EXPECT_EQ(os::RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size),
              os::ERROR_INVALID_HANDLE);
  }
  // When the inner Scratch ends, the first machine is current again; its data and its old handle
  // both work, and closing the handle succeeds.
  EXPECT_EQ(standin::Machine::Current().Root(), firstRoot);
  EXPECT_EQ(Read(HKEY_CURRENT_USER, u"Software\\Which", u"v"), data);
  EXPECT_EQ(os::RegCloseKey(key), os::ERROR_SUCCESS);
}

// A machine folder removed and made again at the same place is a new
// machine, seeded afresh.
TEST(StandinRegistry, RemovedMachineIsSeededAgain) {
  test::Scratch scratch;
  const fs::path root = standin::Machine::Current().Root();
  const std::vector<BYTE> data = WithNull(u"gone");
  ASSERT_EQ(os::SHSetValueW(HKEY_CURRENT_USER, u"Software\\Old", u"v", os::REG_SZ, data.data(),
                            static_cast<DWORD>(data.size())),
            os::ERROR_SUCCESS);
  // Deletes the database and machine.ini while the process is still using this machine.
  fs::remove_all(root);
  // An empty folder at the same path; the next call has to notice this and seed the machine again.
  fs::create_directory(root);
  EXPECT_FALSE(Read(HKEY_CURRENT_USER, u"Software\\Old", u"v"));
  EXPECT_TRUE(Read(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion",
                   u"ProgramFilesDir"));
  // Reseeding also writes machine.ini again.
  EXPECT_TRUE(fs::exists(root / "machine.ini"));
}

TEST(StandinRegistry, DamagedDatabaseGivesRegistryErrors) {
  PreparedMachine prepared("[user]\nname = user\n");
  // 4096 bytes of 'x' cannot be read as an SQLite database, so every registry call on it has to
  // fail.
  std::ofstream(prepared.Root() / "registry.db", std::ios::binary | std::ios::trunc)
      << std::string(4096, 'x');
  const std::vector<BYTE> data = WithNull(u"x");
  EXPECT_EQ(os::SHSetValueW(HKEY_CURRENT_USER, u"Software\\A", u"v", os::REG_SZ, data.data(), 4),
            os::ERROR_BADDB);
  // Preset to non-null, so the test proves that a failed open sets the handle to nullptr.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(os::RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, os::KEY_READ, &key),
            os::ERROR_BADDB);
  EXPECT_EQ(key, nullptr);
}

// Another program that keeps the database locked (a stuck process, a
// database shell left inside a transaction): the first write waits the busy
// timeout and fails as a registry I/O failure; later writes of the process
// fail at once instead of waiting as long each, so that an install of many
// calls still ends in seconds; reads go on; once the lock goes, writes
// succeed again.
TEST(StandinRegistry, DatabaseHeldElsewhereFailsWritesWithoutLongWaits) {
  using Clock = std::chrono::steady_clock;
  test::Scratch scratch;
  const std::vector<BYTE> data = WithNull(u"x");
  auto write = [&](const char16_t* name) {
    return os::SHSetValueW(HKEY_CURRENT_USER, scratch.UserKey().c_str(), name, os::REG_SZ,
                           data.data(), static_cast<DWORD>(data.size()));
  };
  // This write before the lock exists creates the database and gives the later reads a value to
  // find.
  ASSERT_EQ(write(u"before"), os::ERROR_SUCCESS);

  sqlite3* holder = nullptr;
  const std::string file = standin::Machine::Current().RegistryFile().string();
  // A separate SQLite connection plays the other program; BEGIN IMMEDIATE takes the write lock at
  // once and keeps it until the ROLLBACK.
  ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  Clock::time_point start = Clock::now();
  EXPECT_EQ(write(u"first"), os::ERROR_REGISTRY_IO_FAILED);
  // The first blocked write is required to take at least 4.5 seconds, which shows it waited rather
  // than failing at once.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(4500));
  start = Clock::now();
  // Eight further writes must all fail within one second in total, so none of them waits the full
  // timeout.
  for (const char16_t* name : {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h"}) {
    EXPECT_EQ(write(name), os::ERROR_REGISTRY_IO_FAILED);
  }
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
  // Reading still works while the other connection holds the write lock.
  EXPECT_EQ(Read(HKEY_CURRENT_USER, scratch.UserKey(), u"before"), data);

  ASSERT_EQ(sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(holder);
  // Once the lock is released, writes succeed again; the fast failures do not outlast the lock.
  EXPECT_EQ(write(u"after"), os::ERROR_SUCCESS);
  EXPECT_EQ(Read(HKEY_CURRENT_USER, scratch.UserKey(), u"after"), data);
  // The failed write left no value behind.
  EXPECT_FALSE(Read(HKEY_CURRENT_USER, scratch.UserKey(), u"first"));
}

// Calls that turn out to change nothing take no write lock: with another
// program holding it, opening an existing key through RegCreateKeyExW and
// deleting what is not there answer at once, as they would without it; a
// call that does change something still waits for it.
TEST(StandinRegistry, CallsThatChangeNothingGoOnBesideAWriter) {
  using Clock = std::chrono::steady_clock;
  test::Scratch scratch;
  const std::u16string existing = scratch.UserKey() + u"\\there";
  const std::vector<BYTE> data = WithNull(u"x");
  ASSERT_EQ(os::SHSetValueW(HKEY_CURRENT_USER, existing.c_str(), u"v", os::REG_SZ, data.data(),
                            static_cast<DWORD>(data.size())),
            os::ERROR_SUCCESS);

  sqlite3* holder = nullptr;
  const std::string file = standin::Machine::Current().RegistryFile().string();
  ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  // One clock covers the three calls that change nothing; all three together must finish within
  // one second.
  const Clock::time_point start = Clock::now();
  HKEY key = nullptr;
  DWORD disposition = 0;
  // RegCreateKeyExW on a key that already exists only opens it, so it needs no write lock, even
  // with KEY_ALL_ACCESS.
  EXPECT_EQ(os::RegCreateKeyExW(HKEY_CURRENT_USER, existing.c_str(), 0, nullptr, 0,
                                os::KEY_ALL_ACCESS, nullptr, &key, &disposition),
            os::ERROR_SUCCESS);
  EXPECT_EQ(disposition, os::REG_OPENED_EXISTING_KEY);
  if (key != nullptr) {
    EXPECT_EQ(os::RegCloseKey(key), os::ERROR_SUCCESS);
  }
  // Deleting a missing value or a missing key answers "not found" without waiting for the lock.
  EXPECT_EQ(os::SHDeleteValueW(HKEY_CURRENT_USER, existing.c_str(), u"missing"),
            os::ERROR_FILE_NOT_FOUND);
  const std::u16string missing = scratch.UserKey() + u"\\missing";
  EXPECT_EQ(os::SHDeleteKeyW(HKEY_CURRENT_USER, missing.c_str()), os::ERROR_FILE_NOT_FOUND);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
  // What does change something waits for the writer and stays undone.
  EXPECT_EQ(os::SHDeleteValueW(HKEY_CURRENT_USER, existing.c_str(), u"v"),
            os::ERROR_REGISTRY_IO_FAILED);

  ASSERT_EQ(sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(holder);
  // After the rollback the value is still there, so the blocked delete left nothing half done.
  EXPECT_EQ(Read(HKEY_CURRENT_USER, existing, u"v"), data);
  EXPECT_EQ(os::SHDeleteValueW(HKEY_CURRENT_USER, existing.c_str(), u"v"), os::ERROR_SUCCESS);
  // The same path that was missing now gets created, and the disposition reports a new key, unlike
  // the open earlier in the test.
  EXPECT_EQ(os::RegCreateKeyExW(HKEY_CURRENT_USER, missing.c_str(), 0, nullptr, 0,
                                os::KEY_ALL_ACCESS, nullptr, &key, &disposition),
            os::ERROR_SUCCESS);
  EXPECT_EQ(disposition, os::REG_CREATED_NEW_KEY);
  EXPECT_EQ(os::RegCloseKey(key), os::ERROR_SUCCESS);
}

// A program that keeps the machine's seeding lock (stuck, or stopped in a
// debugger while it laid the machine out) delays the next program's first
// use of the machine by a bounded wait, not forever.
TEST(StandinMachine, SeedingLockHeldElsewhereIsWaitedForOnlySoLong) {
  using Clock = std::chrono::steady_clock;
  // The lock file exists before the fork, so the child and the probe loop below both open the same
  // existing file.
  PreparedMachine prepared("[user]\nname = user\n");
  const fs::path lock = prepared.Root() / ".machine.lock";
  std::ofstream(lock).close();
  // The child runs flock(1), which holds .machine.lock while its sleep runs. Because of setpgid,
  // the kill with a negative pid at the end reaches both processes.
  pid_t holder = ::fork();
  if (holder == 0) {
    // A group of its own: flock(1) hands its lock on to the sleep it runs.
    ::setpgid(0, 0);
    ::execlp("flock", "flock", lock.c_str(), "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // flock(1) has the lock once a non-blocking try fails.
  for (int tries = 0; tries < 500; ++tries) {
    // A failed non-blocking exclusive flock means another process holds the lock. If the probe
    // wins instead, closing the descriptor releases it again. At most 500 tries, 10 ms apart, give
    // about five seconds.
    int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    if (held) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const Clock::time_point start = Clock::now();
  // This read is the prepared machine's first use, so it needs the seeding lock. It must still
  // succeed after waiting at least 4 seconds and less than 20.
  EXPECT_TRUE(Read(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion",
                   u"ProgramFilesDir"));
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(4000));
  EXPECT_LT(waited, std::chrono::milliseconds(20000));
  ::kill(-holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
}

// HKEY_USERS has nothing under it, not even .DEFAULT. Opening fails and setting a value fails as
// not found rather than creating the key.
TEST(StandinRegistry, HkeyUsersHoldsNothing) {
  test::Scratch scratch;
  HKEY key = nullptr;
  EXPECT_EQ(os::RegOpenKeyExW(os::HKEY_USERS, u".DEFAULT", 0, os::KEY_READ, &key),
            os::ERROR_FILE_NOT_FOUND);
  const std::vector<BYTE> data = WithNull(u"x");
  EXPECT_EQ(os::SHSetValueW(os::HKEY_USERS, u"x", u"v", os::REG_SZ, data.data(), 4),
            os::ERROR_FILE_NOT_FOUND);
}

// Names round-trip exactly, whatever units they hold; subkeys enumerate by
// their upper-cased names, as Windows sorts them.
TEST(StandinRegistry, NamesRoundTripAndSubkeysSortByUpperCase) {
  test::Scratch scratch;
  const std::u16string& key = scratch.UserKey();
  // The name holds a lone high surrogate, which is not valid UTF-16, a character outside the BMP
  // stored as a surrogate pair, and an accented letter. It must survive both as a key name and as
  // a value name.
  const std::u16string odd = u"lone \xD800 surrogate, \U0001F600 and \u00e9";
  // A 300000-byte binary value checks that large data round-trips intact.
  const std::vector<BYTE> big(300000, 0xAB);
  ASSERT_EQ(os::SHSetValueW(HKEY_CURRENT_USER, (key + u"\\" + odd).c_str(), odd.c_str(),
                            os::REG_BINARY, big.data(), static_cast<DWORD>(big.size())),
            os::ERROR_SUCCESS);
  for (const char16_t* name : {u"beta", u"_under", u"Alpha", u"\u00e9cole", u"Zed"}) {
    // A null, zero-length value is enough to create each subkey.
    ASSERT_EQ(os::SHSetValueW(HKEY_CURRENT_USER, (key + u"\\" + name).c_str(), u"v", os::REG_BINARY,
                              nullptr, 0),
              os::ERROR_SUCCESS);
  }
  HKEY parent = nullptr;
  ASSERT_EQ(os::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, os::KEY_READ, &parent),
            os::ERROR_SUCCESS);
  std::vector<std::u16string> names;
  std::u16string name;
  // Enumeration runs upward from index 0 until a call stops returning success.
  for (DWORD i = 0; standin::EnumSubKey(parent, i, &name) == os::ERROR_SUCCESS; ++i) {
    names.push_back(name);
  }
  // Ordered by upper-cased names: ALPHA, BETA, LONE, ZED, then _UNDER ('_' is 0x5F, after 'Z' at
  // 0x5A), then ÉCOLE (0xC9). Plain case-sensitive order would put Zed and _under before beta.
  const std::vector<std::u16string> expected = {
      u"Alpha", u"beta",   u"lone \xD800 surrogate, \U0001F600 and \u00e9",
      u"Zed",   u"_under", u"\u00e9cole"};
  EXPECT_EQ(names, expected);

  HKEY child = nullptr;
  ASSERT_EQ(os::RegOpenKeyExW(parent, odd.c_str(), 0, os::KEY_READ, &child), os::ERROR_SUCCESS);
  // Room for the name plus a terminator. chars comes back as the length without the terminator, so
  // the comparison is exact.
  std::vector<char16_t> found(odd.size() + 1);
  DWORD chars = static_cast<DWORD>(found.size());
  std::vector<BYTE> read(big.size());
  DWORD size = static_cast<DWORD>(read.size());
  // The child holds a single value, so index 0 is the odd-named one written above.
  ASSERT_EQ(os::RegEnumValueW(child, 0, found.data(), &chars, nullptr, nullptr, read.data(), &size),
            os::ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(found.data(), chars), odd);
  EXPECT_EQ(read, big);
  os::RegCloseKey(child);
  os::RegCloseKey(parent);
}

// Calls from several threads at once each see and leave a whole registry.
TEST(StandinRegistry, ThreadsShareTheRegistry) {
  test::Scratch scratch;
  const std::u16string& key = scratch.UserKey();
  // Four threads of 50 rounds each, every thread writing under its own subkey T0 to T3.
  constexpr int kThreads = 4;
  constexpr int kRounds = 50;
  // One counter per thread, so no two threads touch the same element; the counters are read only
  // after the joins.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The digit character is correct only while kThreads stays at or below 10.
      const std::u16string mine = key + u"\\T" + static_cast<char16_t>(u'0' + t);
      for (int i = 0; i < kRounds; ++i) {
        DWORD value = static_cast<DWORD>(i);
        std::u16string name = u"v";
        name += standin::Utf8ToUtf16(std::to_string(i));
        if (os::SHSetValueW(HKEY_CURRENT_USER, mine.c_str(), name.c_str(), os::REG_DWORD, &value,
                            4) != os::ERROR_SUCCESS) {
          ++failures[t];
        }
        DWORD back = 0;
        DWORD size = 4;
        // Each write is read back at once, so every thread sees its own writes in spite of the
        // other threads' calls.
        if (os::SHGetValueW(HKEY_CURRENT_USER, mine.c_str(), name.c_str(), nullptr, &back, &size) !=
                os::ERROR_SUCCESS ||
            back != value) {
          ++failures[t];
        }
      }
    });
  }
  // Joining makes every thread's counter updates visible before the checks below.
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0) << "thread " << t;
    HKEY mine = nullptr;
    const std::u16string path = key + u"\\T" + static_cast<char16_t>(u'0' + t);
    ASSERT_EQ(os::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, os::KEY_READ, &mine),
              os::ERROR_SUCCESS);
    DWORD values = 0;
    EXPECT_EQ(os::RegQueryInfoKeyW(mine, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &values, nullptr, nullptr, nullptr, nullptr),
              os::ERROR_SUCCESS);
    // Names v0 to v49 are all distinct, so exactly 50 values means none was lost or duplicated.
    EXPECT_EQ(values, static_cast<DWORD>(kRounds));
    os::RegCloseKey(mine);
  }
}

}  // namespace
}  // namespace vt
