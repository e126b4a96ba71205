// The stand-in machine: a folder that plays a Windows computer.
//
// VANTOR_ROOT names the folder (default: $XDG_DATA_HOME/vantor-setup/machine,
// else ~/.local/share/vantor-setup/machine). Its first use creates and seeds
// it: machine.ini, the registry database and the C: drive. Every call of the
// stand-in backend asks Current() for the machine, which follows a change of
// VANTOR_ROOT (the unit tests give each test a fresh one).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace standin {

struct MachineConfig {
  unsigned windowsMajor = 5;
  unsigned windowsMinor = 1;
  unsigned servicePack = 2;
  unsigned build = 2600;
  std::string userName = "user";
  bool administrator = true;
  // User Account Control (Vista and later): whether an administrator's
  // programs get the filtered token unless started elevated, and how the
  // user answers the consent prompt.
  bool uacFilters = false;
  bool consentGiven = true;
  // The screen's dots per inch ([display] dpi): 96 at 100 %, 144 at 150 %.
  unsigned dpi = 96;
};

// A value every new machine's registry starts with: a REG_SZ stored with its
// terminating null, the way Windows stores its own strings.
struct RegistrySeed {
  bool localMachine;     // HKEY_LOCAL_MACHINE, else HKEY_CURRENT_USER
  std::u16string key;    // subkey path below the root
  std::u16string value;  // empty for the key's default value
  std::u16string text;
};

class Machine {
 public:
  // The machine of the current VANTOR_ROOT, created and seeded when new.
  static const Machine& Current();

  const std::filesystem::path& Root() const { return root_; }
  const MachineConfig& Config() const { return config_; }
  std::filesystem::path DriveC() const { return root_ / "drive_c"; }
  std::filesystem::path RegistryFile() const { return root_ / "registry.db"; }
  // Where the machine's named kernel objects (mutexes) live: in memory, as
  // Windows keeps them, so that a full disk of the machine leaves them
  // working. A folder of /dev/shm named for the machine's root; the root's
  // own "objects" folder where there is no /dev/shm.
  std::filesystem::path ObjectsFolder() const;

  // Windows paths of the machine's well-known folders, without a trailing
  // backslash.
  std::u16string ProgramFiles() const;
  std::u16string CommonAppData() const;
  std::u16string UserProfile() const;
  std::u16string UserAppData() const;
  std::u16string UserTemp() const;
  std::u16string CommonFiles() const;
  std::u16string WindowsDir() const;

  // What a new machine's registry holds: the values of a fresh Windows
  // installation that the program reads.
  std::vector<RegistrySeed> RegistrySeeds() const;

  explicit Machine(std::filesystem::path root);

 private:
  void LoadOrCreate();

  std::filesystem::path root_;
  MachineConfig config_;
  bool seeded_ = false;
};

// Whether the machine gives its administrator a filtered token: UAC on a
// Windows from Vista on.
bool UacFilters(const MachineConfig& config);

// Whether this process was started elevated. The stand-in's token is the
// environment: the "runas" start (ShellExecuteExW) gives the program it
// starts VANTOR_TOKEN=elevated, and its children inherit it, as the
// elevated token passes to a process's children on Windows.
bool ProcessIsElevated();
inline constexpr char kTokenVariable[] = "VANTOR_TOKEN";
inline constexpr char kElevatedToken[] = "elevated";

// Whether this process holds an administrator's full rights: what writing
// HKEY_LOCAL_MACHINE and the machine's shared folders takes.
bool HasAdministratorRights(const MachineConfig& config);

// The folder VANTOR_ROOT names, or the default.
std::filesystem::path DefaultRoot();

}  // namespace standin
