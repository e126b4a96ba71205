// The stand-in machine: which folder it is, what machine.ini makes it, and
// how a new one is laid out and seeded.
#include "os/standin/machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>

#include "os/standin/host_read.h"
#include "os/standin/registry_database.h"
#include "os/standin/text_encoding.h"

namespace standin {

namespace fs = std::filesystem;

namespace {

// A program path in double quotes, as a command line names it. Built by
// appending: GCC 12 at -O3 reports a false -Wrestrict overlap in
// `literal + std::u16string&&`, which inserts at the front of the temporary.
std::u16string Quoted(const std::u16string& path) {
  std::u16string quoted;
  quoted.reserve(path.size() + 2);
  quoted += u'"';
  quoted += path;
  quoted += u'"';
  return quoted;
}

constexpr char kIniName[] = "machine.ini";
constexpr char kLockName[] = ".machine.lock";
// More than any machine.ini a person writes.
constexpr std::size_t kMaxIniBytes = 1 << 20;

// What a new machine.ini says: Windows XP with Service Pack 2 and an
// administrator, the system the program was made for.
constexpr char kDefaultIni[] =
    "; What this stand-in machine pretends to be. Edit before first use, or\n"
    "; make a fresh machine (another VANTOR_ROOT) to change it.\n"
    "[windows]\n"
    "version = 5.1\n"
    "service_pack = 2\n"
    "build = 2600\n"
    "\n"
    "[user]\n"
    "name = user\n"
    "administrator = true\n"
    "\n"
    "; From Windows 6.0 (Vista) on: whether User Account Control gives the\n"
    "; administrator a filtered token, and the answer to its consent prompt.\n"
    "[uac]\n"
    "filtered = no\n"
    "consent = yes\n";

std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
    ++begin;
  }
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
    --end;
  }
  return text.substr(begin, end - begin);
}

std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// "true"/"yes"/"1" or "false"/"no"/"0"; anything else leaves the flag.
void ParseFlag(const std::string& text, bool* flag) {
  std::string value = Lower(text);
  if (value == "true" || value == "yes" || value == "1") {
    *flag = true;
  } else if (value == "false" || value == "no" || value == "0") {
    *flag = false;
  }
}

bool ParseUnsigned(const std::string& text, unsigned* value) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      })) {
    return false;
  }
  *value = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

// Reads the keys this program knows from machine.ini; anything else, and
// anything it cannot read, leaves the default in place.
MachineConfig ParseIni(const std::string& text) {
  MachineConfig config;
  std::string section;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') {
      continue;
    }
    if (line.front() == '[' && line.back() == ']') {
      section = Lower(Trim(line.substr(1, line.size() - 2)));
      continue;
    }
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      continue;
    }
    std::string key = Lower(Trim(line.substr(0, equals)));
    std::string value = Trim(line.substr(equals + 1));
    if (section == "windows" && key == "version") {
      std::size_t dot = value.find('.');
      unsigned major = 0;
      unsigned minor = 0;
      if (ParseUnsigned(value.substr(0, dot), &major) &&
          (dot == std::string::npos || ParseUnsigned(value.substr(dot + 1), &minor))) {
        config.windowsMajor = major;
        config.windowsMinor = minor;
      }
    } else if (section == "windows" && key == "service_pack") {
      ParseUnsigned(value, &config.servicePack);
    } else if (section == "windows" && key == "build") {
      ParseUnsigned(value, &config.build);
    } else if (section == "user" && key == "name" && !value.empty()) {
      config.userName = value;
    } else if (section == "user" && key == "administrator") {
      ParseFlag(value, &config.administrator);
    } else if (section == "uac" && key == "filtered") {
      ParseFlag(value, &config.uacFilters);
    } else if (section == "uac" && key == "consent") {
      ParseFlag(value, &config.consentGiven);
    } else if (section == "display" && key == "dpi") {
      // 100 % to 500 %, the scales Windows offers; anything else keeps 96.
      unsigned dpi = 0;
      if (ParseUnsigned(value, &dpi) && dpi >= 96 && dpi <= 480) config.dpi = dpi;
    }
  }
  return config;
}

// Where a Windows path on drive C lies below drive_c/, for the folders the
// machine itself lays out (their names are plain, so no case lookup).
fs::path HostPath(const fs::path& driveC, const std::u16string& windowsPath) {
  fs::path host = driveC;
  std::u16string rest = windowsPath.substr(3);  // after "C:\"
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find(u'\\', start);
    if (end == std::u16string::npos) {
      end = rest.size();
    }
    if (end > start) {
      host /= Utf16ToUtf8(rest.substr(start, end - start));
    }
    start = end + 1;
  }
  return host;
}

// Holds an exclusive flock(2) on the machine's lock file, so that two
// programs starting on a new machine at once seed it once. Seeding takes
// milliseconds; a program that keeps the lock for seconds is stuck (or
// stopped in a debugger), and rather than wait for it forever the seeding
// goes on without the lock: each of its steps leaves what exists alone.
class SeedLock {
 public:
  explicit SeedLock(const fs::path& file)
      : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    constexpr int kWaitMs = 5000;
    constexpr int kStepMs = 10;
    for (int waited = 0; fd_ >= 0 && waited < kWaitMs; waited += kStepMs) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
        return;
      }
      ::usleep(kStepMs * 1000);
    }
  }
  ~SeedLock() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  SeedLock(const SeedLock&) = delete;
  SeedLock& operator=(const SeedLock&) = delete;

 private:
  int fd_;
};

}  // namespace

fs::path Machine::ObjectsFolder() const {
  std::error_code error;
  if (!fs::is_directory("/dev/shm", error) || ::access("/dev/shm", W_OK) != 0) {
    return root_ / "objects";
  }
  char name[40];
  std::snprintf(name, sizeof name, "vantor-objects-%016zx",
                std::hash<std::string>()(root_.string()));
  return fs::path("/dev/shm") / name;
}

fs::path DefaultRoot() {
  if (const char* root = std::getenv("VANTOR_ROOT"); root != nullptr && *root != '\0') {
    return fs::path(root);
  }
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
    return fs::path(data) / "vantor-setup" / "machine";
  }
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".local" / "share" /
         "vantor-setup" / "machine";
}

bool UacFilters(const MachineConfig& config) {
  return config.uacFilters && config.windowsMajor >= 6;
}

bool ProcessIsElevated() {
  const char* value = std::getenv(kTokenVariable);
  return value != nullptr && std::string_view(value) == kElevatedToken;
}

bool HasAdministratorRights(const MachineConfig& config) {
  return config.administrator && (!UacFilters(config) || ProcessIsElevated());
}

const Machine& Machine::Current() {
  static std::mutex mutex;
  // Every machine made stays alive: callers hold references, and a test may
  // switch VANTOR_ROOT while another thread still works on the old one.
  static std::vector<std::unique_ptr<Machine>> machines;
  std::lock_guard<std::mutex> lock(mutex);
  fs::path root = DefaultRoot();
  bool stale = machines.empty() || machines.back()->Root() != root;
  if (!stale && machines.back()->seeded_) {
    // The folder was removed (a finished test's machine): start afresh.
    std::error_code error;
    stale = !fs::exists(root / kIniName, error);
  }
  if (stale) {
    machines.push_back(std::make_unique<Machine>(root));
  }
  return *machines.back();
}

Machine::Machine(fs::path root) : root_(std::move(root)) { LoadOrCreate(); }

void Machine::LoadOrCreate() {
  // Seeding does what it can; a folder that cannot be made shows later as
  // the failures of the calls that need it, never as an exception here.
  std::error_code error;
  fs::create_directories(root_, error);
  SeedLock lock(root_ / kLockName);

  const fs::path ini = root_ / kIniName;
  if (!fs::exists(ini, error)) {
    if (std::FILE* file = std::fopen(ini.c_str(), "w")) {
      std::fputs(kDefaultIni, file);
      std::fclose(file);
    }
  }
  config_ = ParseIni(ReadHostBytes(ini, 0, kMaxIniBytes));

  if (!fs::exists(DriveC(), error)) {
    for (const std::u16string& folder :
         {ProgramFiles(), CommonFiles(), ProgramFiles() + u"\\Internet Explorer", CommonAppData(),
          UserAppData(), UserTemp(), WindowsDir() + u"\\system32"}) {
      fs::create_directories(HostPath(DriveC(), folder), error);
    }
  }

  std::string failure;
  if (!CreateRegistryDatabase(*this, &failure)) {
    std::fprintf(stderr, "vantor stand-in: cannot create the registry of %s: %s\n", root_.c_str(),
                 failure.c_str());
  }
  seeded_ = fs::exists(ini, error);
}

// The folders of Windows 2000 and XP, which both keep profiles under
// "Documents and Settings"; Windows 2000 lives in WINNT.
std::u16string Machine::ProgramFiles() const { return u"C:\\Program Files"; }
std::u16string Machine::CommonFiles() const { return ProgramFiles() + u"\\Common Files"; }
std::u16string Machine::WindowsDir() const {
  return config_.windowsMajor == 5 && config_.windowsMinor == 0 ? u"C:\\WINNT" : u"C:\\WINDOWS";
}
std::u16string Machine::CommonAppData() const {
  return u"C:\\Documents and Settings\\All Users\\Application Data";
}
std::u16string Machine::UserProfile() const {
  return u"C:\\Documents and Settings\\" + Utf8ToUtf16(config_.userName);
}
std::u16string Machine::UserAppData() const { return UserProfile() + u"\\Application Data"; }
std::u16string Machine::UserTemp() const { return UserProfile() + u"\\Local Settings\\Temp"; }

std::vector<RegistrySeed> Machine::RegistrySeeds() const {
  // Keys are created in this order and keep the case of their first
  // mention, as on Windows: HKLM\SOFTWARE is upper case, HKCU\Software not.
  const std::u16string currentVersion = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  return {
      {true, currentVersion, u"ProgramFilesDir", ProgramFiles()},
      {true, currentVersion, u"CommonFilesDir", CommonFiles()},
      {true, currentVersion + u"\\Explorer\\Shell Folders", u"Common AppData", CommonAppData()},
      {true, u"SOFTWARE\\Microsoft\\Internet Explorer", u"Version", u"6.0.2900.2180"},
      // The command that starts the browser's application object.
      {true, u"SOFTWARE\\Classes\\CLSID\\{0002DF01-0000-0000-C000-000000000046}\\LocalServer32",
       u"", Quoted(ProgramFiles() + u"\\Internet Explorer\\iexplore.exe")},
      {false, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", u"AppData",
       UserAppData()},
      {false, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
       u"Local Settings", UserProfile() + u"\\Local Settings"},
  };
}

}  // namespace standin
