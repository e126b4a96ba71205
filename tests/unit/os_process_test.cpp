// Processes, libraries and the runtime's pseudo-random numbers through the
// seam: the same tests run on the stand-in and, cross-built, under Wine.
//
// The child program and the payload libraries are host files; both Wine and
// the stand-in show the host's root as drive Z:.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "os/errors.h"
#include "os/files.h"
#include "os/process.h"
#include "os/registry.h"
#include "os/resources.h"
#include "support/scratch.h"
#include "support/text.h"
#include "support/wine.h"

namespace {

using namespace std::chrono_literals;

// Copies each char into a char16_t unchanged, so only ASCII text comes out right; here it widens
// only digits.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

using vt::test::Narrow;

// Prefixes "Z:" and turns each '/' into '\', widening every other char unchanged, so "/tmp/a/b"
// becomes "Z:\tmp\a\b"; only ASCII host paths map correctly.
std::u16string OnDriveZ(const std::string& hostPath) {
  std::u16string path = u"Z:";
  for (char c : hostPath) path.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
  return path;
}

// The tests rely on this program ending with its first argument as exit code, and on a second
// argument keeping it alive past a 300 ms wait.
std::u16string ExitWith() { return OnDriveZ(VT_TEST_EXIT_WITH); }

// The built library for name: the payload folder, a '/', the name and the platform's library
// suffix, all mapped onto drive Z:.
std::u16string Payload(const std::string& name) {
  return OnDriveZ(std::string(VT_TEST_PAYLOAD_DIR) + "/" + name + VT_TEST_LIBRARY_SUFFIX);
}

// A file from the payload source folder, taken with no suffix added; the tests use it for a text
// file named like a library.
std::u16string PayloadSource(const std::string& name) {
  return OnDriveZ(std::string(VT_TEST_PAYLOAD_SOURCE_DIR) + "/" + name);
}

// A child started with CreateProcessW; its handles are closed at the end.
class Child {
 public:
  // The last error is cleared first and read right after the call, so Error() reflects this
  // CreateProcessW alone, even on success. The command line is taken by value because
  // CreateProcessW may write into its buffer. A null application makes the program come from the
  // start of the command line.
  Child(const std::u16string* application, std::u16string commandLine) {
    os::STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    os::SetLastError(0);
    started_ = os::CreateProcessW(application != nullptr ? application->c_str() : nullptr,
                                  commandLine.data(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                                  &startup, &info_) != 0;
    error_ = os::GetLastError();
  }
  // Ends the child with code 1 in case a test left it running, then closes the thread handle, and
  // the process handle only if the test has not closed it itself.
  ~Child() {
    if (started_) {
      os::TerminateProcess(info_.hProcess, 1);
      os::CloseHandle(info_.hThread);
      if (!processClosed_) os::CloseHandle(info_.hProcess);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return started_; }
  os::DWORD Error() const { return error_; }
  const os::PROCESS_INFORMATION& Info() const { return info_; }
  os::HANDLE Process() const { return info_.hProcess; }
  // Call this right after closing the process handle in a test, so the destructor does not close
  // it a second time.
  void ProcessClosed() { processClosed_ = true; }

  // Starts from a marker value and also records a failed GetExitCodeProcess, so a failing query
  // returns a value no test expects. A running child reports STILL_ACTIVE.
  os::DWORD ExitCode() const {
    os::DWORD code = 0xDEADBEEF;
    EXPECT_TRUE(os::GetExitCodeProcess(info_.hProcess, &code));
    return code;
  }

 private:
  // Zeroed so the handles read null when the start failed; CreateProcessW fills it.
  os::PROCESS_INFORMATION info_{};
  bool started_ = false;
  os::DWORD error_ = 0;
  bool processClosed_ = false;
};

TEST(OsProcess, ChildEndsWithItsExitCode) {
  const std::u16string program = ExitWith();
  // Covers both ends of a byte, 0 and 255, plus two values between.
  for (os::DWORD code : {0u, 1u, 7u, 255u}) {
    SCOPED_TRACE(code);
    Child child(&program, u"exit_with " + Widen(std::to_string(code)));
    ASSERT_TRUE(child.Started()) << "error " << child.Error();
    EXPECT_NE(child.Info().hProcess, nullptr);
    EXPECT_NE(child.Info().hThread, nullptr);
    EXPECT_NE(child.Info().hProcess, child.Info().hThread);
    EXPECT_NE(child.Info().dwProcessId, 0u);
    // The 20 s limit makes a hung child fail the test instead of hanging it.
    EXPECT_EQ(os::WaitForSingleObject(child.Process(), 20000), os::WAIT_OBJECT_0);
    EXPECT_EQ(child.ExitCode(), code);
    // The thread handle is signalled too, and waiting again changes nothing.
    EXPECT_EQ(os::WaitForSingleObject(child.Info().hThread, 20000), os::WAIT_OBJECT_0);
    EXPECT_EQ(os::WaitForSingleObject(child.Process(), 0), os::WAIT_OBJECT_0);
    EXPECT_EQ(child.ExitCode(), code);
  }
}

// With no application name, the program is read from the start of the command line, both quoted
// and bare; the exit codes 42 and 43 tell the two children apart.
TEST(OsProcess, ProgramFromTheStartOfTheCommandLine) {
  // Appended piece by piece: GCC 12 warns wrongly about a chain of "+".
  std::u16string line = u"\"";
  line += ExitWith();
  line += u"\" 42";
  Child quoted(nullptr, line);
  ASSERT_TRUE(quoted.Started()) << "error " << quoted.Error();
  Child plain(nullptr, ExitWith() + u" 43");
  ASSERT_TRUE(plain.Started()) << "error " << plain.Error();
  EXPECT_EQ(os::WaitForSingleObject(quoted.Process(), 20000), os::WAIT_OBJECT_0);
  EXPECT_EQ(os::WaitForSingleObject(plain.Process(), 20000), os::WAIT_OBJECT_0);
  EXPECT_EQ(quoted.ExitCode(), 42u);
  EXPECT_EQ(plain.ExitCode(), 43u);
}

TEST(OsProcess, WaitTimesOutAndTerminateEndsTheChild) {
  const std::u16string program = ExitWith();
  // The second argument keeps the child running, so the waits below must time out.
  Child child(&program, u"exit_with 3 600000");
  ASSERT_TRUE(child.Started()) << "error " << child.Error();

  // A zero timeout only polls and must report the child still running.
  EXPECT_EQ(os::WaitForSingleObject(child.Process(), 0), os::WAIT_TIMEOUT);
  // The clock is read around the 300 ms wait to check that the wait really lasted.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(os::WaitForSingleObject(child.Process(), 300), os::WAIT_TIMEOUT);
  // Windows' timer may end a wait up to one tick (about 16 ms) early.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 250ms);
  EXPECT_EQ(child.ExitCode(), os::STILL_ACTIVE);

  // The code given to TerminateProcess becomes the child's exit code, and both the process and its
  // thread become signalled.
  EXPECT_TRUE(os::TerminateProcess(child.Process(), 77));
  EXPECT_EQ(os::WaitForSingleObject(child.Process(), 20000), os::WAIT_OBJECT_0);
  EXPECT_EQ(os::WaitForSingleObject(child.Info().hThread, 20000), os::WAIT_OBJECT_0);
  EXPECT_EQ(child.ExitCode(), 77u);

  // An ended process keeps its code. Windows refuses to end it again with
  // ERROR_ACCESS_DENIED; Wine says yes and changes nothing.
  os::SetLastError(0);
  // The result is checked only off Wine, where the two systems differ; the unchanged exit code is
  // checked on both.
  const bool again = os::TerminateProcess(child.Process(), 5) != 0;
  if (!vt::test::RunningOnWine()) {
    EXPECT_FALSE(again);
    EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(child.ExitCode(), 77u);
}

TEST(OsProcess, ClosedProcessHandleIsNoLongerValid) {
  const std::u16string program = ExitWith();
  Child child(&program, u"exit_with 0");
  ASSERT_TRUE(child.Started()) << "error " << child.Error();
  EXPECT_EQ(os::WaitForSingleObject(child.Process(), 20000), os::WAIT_OBJECT_0);
  // After this the handle value is stale; every later use must fail with ERROR_INVALID_HANDLE.
  EXPECT_TRUE(os::CloseHandle(child.Process()));
  child.ProcessClosed();

  os::SetLastError(0);
  EXPECT_EQ(os::WaitForSingleObject(child.Process(), 0), os::WAIT_FAILED);
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_INVALID_HANDLE));
  os::DWORD code = 0xDEADBEEF;
  os::SetLastError(0);
  // The call fails without touching its output, which the marker value below proves.
  EXPECT_FALSE(os::GetExitCodeProcess(child.Process(), &code));
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_INVALID_HANDLE));
  EXPECT_EQ(code, 0xDEADBEEFu);
}

TEST(OsProcess, ProgramsThatCannotStart) {
  struct Case {
    const char* what;
    std::u16string program;
    os::LONG error;
  };
  // Each case fails inside CreateProcessW with its own error, so the Child never starts and its
  // destructor does nothing.
  const std::u16string folder = OnDriveZ(VT_TEST_PAYLOAD_DIR);
  const Case cases[] = {
      {"missing file", folder + u"\\no_such_program.exe", os::ERROR_FILE_NOT_FOUND},
      {"missing folder", folder + u"\\no_such_folder\\program.exe", os::ERROR_PATH_NOT_FOUND},
      {"text file", PayloadSource("not_a_library.dll"), os::ERROR_BAD_EXE_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The command line never reaches a program, since none starts.
    Child child(&c.program, u"program 0");
    EXPECT_FALSE(child.Started());
    EXPECT_EQ(child.Error(), static_cast<os::DWORD>(c.error));
  }
}

TEST(OsProcess, LibrariesLoadAndShowTheirExports) {
  os::HMODULE toolbar = os::LoadLibraryW(Payload("sample_toolbar").c_str());
  ASSERT_NE(toolbar, nullptr) << "error " << os::GetLastError();
  // sample_toolbar exports the two registration calls but not DllGetClassObject;
  // toolbar_no_register exports DllCanUnloadNow but not DllRegisterServer.
  EXPECT_NE(os::GetProcAddress(toolbar, "DllRegisterServer"), nullptr);
  EXPECT_NE(os::GetProcAddress(toolbar, "DllUnregisterServer"), nullptr);
  os::SetLastError(0);
  EXPECT_EQ(os::GetProcAddress(toolbar, "DllGetClassObject"), nullptr);
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_PROC_NOT_FOUND));

  os::HMODULE noRegister = os::LoadLibraryW(Payload("toolbar_no_register").c_str());
  ASSERT_NE(noRegister, nullptr) << "error " << os::GetLastError();
  EXPECT_NE(noRegister, toolbar);
  EXPECT_NE(os::GetProcAddress(noRegister, "DllCanUnloadNow"), nullptr);
  os::SetLastError(0);
  EXPECT_EQ(os::GetProcAddress(noRegister, "DllRegisterServer"), nullptr);
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_PROC_NOT_FOUND));

  // A second load of the same file is the same module.
  EXPECT_EQ(os::LoadLibraryW(Payload("sample_toolbar").c_str()), toolbar);
}

// The module of an address: the program's for its own code, the library's
// for the code of a library it loaded, none for memory outside every image.
TEST(OsProcess, ModuleOfAnAddress) {
  // GetModuleFileNameW with a null module gives the running program's file; Widen is defined in
  // this program, so its address must map to that same file.
  os::WCHAR expected[os::MAX_PATH];
  const os::DWORD expectedLength = os::GetModuleFileNameW(nullptr, expected, os::MAX_PATH);
  ASSERT_GT(expectedLength, 0u);
  os::WCHAR found[os::MAX_PATH];
  const os::DWORD length =
      os::ModuleFileNameOfAddress(reinterpret_cast<const void*>(&Widen), found, os::MAX_PATH);
  EXPECT_EQ(std::u16string(found, length), std::u16string(expected, expectedLength));

  os::HMODULE toolbar = os::LoadLibraryW(Payload("sample_toolbar").c_str());
  ASSERT_NE(toolbar, nullptr) << "error " << os::GetLastError();
  const auto registerCall = os::GetProcAddress(toolbar, "DllRegisterServer");
  ASSERT_NE(registerCall, nullptr);
  // The address of an export of the loaded library must map back to the very path it was loaded
  // from.
  const os::DWORD libraryLength =
      os::ModuleFileNameOfAddress(reinterpret_cast<const void*>(registerCall), found, os::MAX_PATH);
  EXPECT_EQ(std::u16string(found, libraryLength), Payload("sample_toolbar"));

  // Heap memory lies in no image, so the lookup returns 0 and sets ERROR_MOD_NOT_FOUND.
  const std::vector<char> heap(64);
  os::SetLastError(0);
  EXPECT_EQ(os::ModuleFileNameOfAddress(heap.data(), found, os::MAX_PATH), 0u);
  EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(os::ERROR_MOD_NOT_FOUND));
}

TEST(OsProcess, LibrariesThatDoNotLoad) {
  struct Case {
    const char* what;
    std::u16string path;
    os::LONG error;
  };
  const std::u16string folder = OnDriveZ(VT_TEST_PAYLOAD_DIR);
  // Unlike CreateProcessW, LoadLibraryW reports a missing folder as ERROR_MOD_NOT_FOUND, the same
  // as a missing file; a text file is ERROR_BAD_EXE_FORMAT for both.
  const Case cases[] = {
      {"missing file", folder + u"\\no_such_library.dll", os::ERROR_MOD_NOT_FOUND},
      {"missing folder", folder + u"\\no_such_folder\\library.dll", os::ERROR_MOD_NOT_FOUND},
      {"text file", PayloadSource("not_a_library.dll"), os::ERROR_BAD_EXE_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::SetLastError(0);
    EXPECT_EQ(os::LoadLibraryW(c.path.c_str()), nullptr);
    EXPECT_EQ(os::GetLastError(), static_cast<os::DWORD>(c.error));
  }
}

// What a key holds: absent, or a type and its bytes.
struct Stored {
  bool found = false;
  os::DWORD type = 0;
  std::vector<os::BYTE> bytes;
  // Compares all three fields, so an absent value equals only another absent value with the same
  // type and bytes.
  bool operator==(const Stored&) const = default;
};

// Lets gtest print a Stored in failure messages: "(absent)", or "type T:" followed by each byte in
// decimal.
std::ostream& operator<<(std::ostream& out, const Stored& value) {
  if (!value.found) return out << "(absent)";
  out << "type " << value.type << ":";
  for (os::BYTE b : value.bytes) out << ' ' << static_cast<int>(b);
  return out;
}

// Reads at most 1024 bytes; on success size holds the count written. Any failure, including a
// missing key, a missing value or a value too large for the buffer, yields an absent Stored.
Stored Read(os::HKEY root, const std::u16string& key, const std::u16string& name) {
  Stored value;
  os::BYTE data[1024];
  os::DWORD size = sizeof data;
  if (os::SHGetValueW(root, key.c_str(), name.c_str(), &value.type, data, &size) ==
      os::ERROR_SUCCESS) {
    value.found = true;
    value.bytes.assign(data, data + size);
  }
  return value;
}

// The four bytes are copied in memory order, as SHSetValueW stores a DWORD passed by address with
// size 4.
Stored Dword(os::DWORD number) {
  Stored value{true, os::REG_DWORD, std::vector<os::BYTE>(4)};
  std::memcpy(value.bytes.data(), &number, 4);
  return value;
}

// REG_SZ with its terminating null, as COM registration writes it.
Stored Text(const std::u16string& text) {
  // The byte count counts the terminating null as one more char16_t: "Apartment" has 9 chars and
  // gives 20 bytes.
  Stored value{true, os::REG_SZ, {}};
  const auto* bytes = reinterpret_cast<const os::BYTE*>(text.c_str());
  value.bytes.assign(bytes, bytes + (text.size() + 1) * 2);
  return value;
}

// Folds ASCII letters only; used to compare file paths whose letter case may differ.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return text;
}

const std::u16string kVersionKey = u"Software\\Vantor\\Vantor Toolbar\\4.0";
// The installer's values go under Setup; registration copies them under Registration and records
// its own counters there.
const std::u16string kSetupKey = kVersionKey + u"\\Setup";
const std::u16string kRecordKey = kVersionKey + u"\\Registration";
const std::u16string kClassId = u"{5E0B3C7A-2D4F-4A91-B8C6-71F3D9A20E54}";
const std::u16string kToolbarKey = u"Software\\Microsoft\\Internet Explorer\\Toolbar";

using HResultCall = os::HRESULT(OS_WINAPI*)();

// The registration of the sample toolbar as the installer makes it, with
// the setup values under either root.
TEST(OsProcess, SampleToolbarRegistersItselfAndRecordsWhatItFound) {
  vt::test::Scratch scratch;
  os::HMODULE toolbar = os::LoadLibraryW(Payload("sample_toolbar").c_str());
  ASSERT_NE(toolbar, nullptr) << "error " << os::GetLastError();
  auto registerServer =
      reinterpret_cast<HResultCall>(os::GetProcAddress(toolbar, "DllRegisterServer"));
  auto unregisterServer =
      reinterpret_cast<HResultCall>(os::GetProcAddress(toolbar, "DllUnregisterServer"));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_NE(unregisterServer, nullptr);

  // Each pass puts the setup values under one root and checks that registration finds them there.
  for (os::HKEY root : {os::HKEY_CURRENT_USER, os::HKEY_LOCAL_MACHINE}) {
    SCOPED_TRACE(root == os::HKEY_CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE");
    // Both roots are cleared first, so values from the other pass or an earlier run cannot leak
    // in.
    for (os::HKEY r : {os::HKEY_CURRENT_USER, os::HKEY_LOCAL_MACHINE}) {
      os::SHDeleteKeyW(r, kVersionKey.c_str());
    }
    const os::DWORD one = 1;
    const os::DWORD zero = 0;
    const std::u16string brand = u"ABCD";
    os::SHSetValueW(root, kSetupKey.c_str(), u"IsInstalling", os::REG_DWORD, &one, 4);
    os::SHSetValueW(root, kSetupKey.c_str(), u"EnableSitegrade", os::REG_DWORD, &zero, 4);
    // Without its terminating null, as the installer writes it.
    os::SHSetValueW(root, kSetupKey.c_str(), u"TargetBrand", os::REG_SZ, brand.c_str(), 8);
    // Left by an earlier registration; absent now, so it must go.
    os::SHSetValueW(root, kRecordKey.c_str(), u"TargetHome", os::REG_SZ, u"x", 4);

    EXPECT_EQ(registerServer(), os::S_OK);

    // Each value as the setup key holds it, type and bytes.
    EXPECT_EQ(Read(root, kRecordKey, u"IsInstalling"), Dword(1));
    EXPECT_EQ(Read(root, kRecordKey, u"EnableSitegrade"), Dword(0));
    // The copy is compared with the setup key's own stored bytes, so it must match both type and
    // bytes exactly.
    const Stored storedBrand = Read(root, kSetupKey, u"TargetBrand");
    ASSERT_TRUE(storedBrand.found);
    EXPECT_EQ(storedBrand.type, os::REG_SZ);
    EXPECT_EQ(Read(root, kRecordKey, u"TargetBrand"), storedBrand);
    // TargetHome was written before registering and must be gone; the other two were never set and
    // must stay absent.
    for (const char16_t* absent : {u"TargetHome", u"InstallerSystemSearch", u"EnableUsageStats"}) {
      EXPECT_EQ(Read(root, kRecordKey, absent), Stored()) << Narrow(absent);
    }
    // Registered is written only under the root that held the setup values, never under the other
    // one.
    EXPECT_EQ(Read(root, kRecordKey, u"Registered"), Dword(1));
    os::HKEY other = root == os::HKEY_CURRENT_USER ? os::HKEY_LOCAL_MACHINE : os::HKEY_CURRENT_USER;
    EXPECT_EQ(Read(other, kRecordKey, u"Registered"), Stored());

    // The class, served by the library's own file.
    const std::u16string classKey = u"CLSID\\" + kClassId;
    EXPECT_EQ(Read(os::HKEY_CLASSES_ROOT, classKey, u""), Text(u"Vantor Toolbar"));
    Stored server = Read(os::HKEY_CLASSES_ROOT, classKey + u"\\InprocServer32", u"");
    ASSERT_TRUE(server.found);
    // The bytes are read back as char16_t; size/2 keeps the terminating null, hence the single
    // '\0' added to the expected path.
    std::u16string serverPath(reinterpret_cast<const char16_t*>(server.bytes.data()),
                              server.bytes.size() / 2);
    EXPECT_EQ(Upper(serverPath), Upper(Payload("sample_toolbar") + std::u16string(1, u'\0')));
    EXPECT_EQ(Read(os::HKEY_CLASSES_ROOT, classKey + u"\\InprocServer32", u"ThreadingModel"),
              Text(u"Apartment"));
    EXPECT_TRUE(Read(os::HKEY_LOCAL_MACHINE, kToolbarKey, kClassId).found);

    // Unregistering twice succeeds both times, and the count under Unregistered then reads 2.
    EXPECT_EQ(unregisterServer(), os::S_OK);
    EXPECT_EQ(unregisterServer(), os::S_OK);
    EXPECT_EQ(Read(root, kRecordKey, u"Unregistered"), Dword(2));
    EXPECT_FALSE(Read(os::HKEY_CLASSES_ROOT, classKey, u"").found);
    EXPECT_FALSE(Read(os::HKEY_LOCAL_MACHINE, kToolbarKey, kClassId).found);
  }
  // Removes what the last pass left under both roots.
  for (os::HKEY r : {os::HKEY_CURRENT_USER, os::HKEY_LOCAL_MACHINE}) {
    os::SHDeleteKeyW(r, kVersionKey.c_str());
  }
}

TEST(OsProcess, RandFollowsTheRuntimeSequenceInEveryThread) {
  // Each call draws five values in a new thread and returns them once that thread has ended.
  auto firstFive = [] {
    std::vector<int> values;
    os::HANDLE thread = os::BeginThreadEx(
        [](void* out) OS_WINAPI -> unsigned {
          for (int i = 0; i < 5; ++i) static_cast<std::vector<int>*>(out)->push_back(os::Rand());
          return 0;
        },
        &values);
    EXPECT_EQ(os::WaitForSingleObject(thread, os::INFINITE), os::WAIT_OBJECT_0);
    os::CloseHandle(thread);
    return values;
  };
  const std::vector<int> expected{41, 18467, 6334, 26500, 19169};
  // Two fresh threads must yield the same first five values, so each thread's sequence starts from
  // the same point.
  EXPECT_EQ(firstFive(), expected);
  EXPECT_EQ(firstFive(), expected);
}

// Two threads counting under one critical section lose no count, and the
// thread that holds it may enter it again.
TEST(OsProcess, CriticalSectionsKeepThreadsApartAndLetTheHolderIn) {
  struct Shared {
    os::CRITICAL_SECTION section;
    long count = 0;
  } shared;
  os::InitializeCriticalSection(&shared.section);
  // The owning thread enters twice and must leave as many times before other threads can enter.
  os::EnterCriticalSection(&shared.section);
  os::EnterCriticalSection(&shared.section);
  os::LeaveCriticalSection(&shared.section);
  os::LeaveCriticalSection(&shared.section);
  auto count = [](void* argument) OS_WINAPI -> unsigned {
    auto* data = static_cast<Shared*>(argument);
    // The read and the write are separate steps, so without exclusion the two threads could lose
    // increments; with it the total is 2 × 100000.
    for (int i = 0; i < 100000; ++i) {
      os::EnterCriticalSection(&data->section);
      const long seen = data->count;
      data->count = seen + 1;
      os::LeaveCriticalSection(&data->section);
    }
    return 0;
  };
  os::HANDLE first = os::BeginThreadEx(count, &shared);
  os::HANDLE second = os::BeginThreadEx(count, &shared);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(os::WaitForSingleObject(first, 60000), os::WAIT_OBJECT_0);
  EXPECT_EQ(os::WaitForSingleObject(second, 60000), os::WAIT_OBJECT_0);
  os::CloseHandle(first);
  os::CloseHandle(second);
  EXPECT_EQ(shared.count, 200000);
  // Deleted only after both threads have ended and no longer use it.
  os::DeleteCriticalSection(&shared.section);
}

}  // namespace
