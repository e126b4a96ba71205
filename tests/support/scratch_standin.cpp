// The scratch place of a test on the stand-in: a whole fresh machine in a
// temporary folder, made the current one through VANTOR_ROOT and removed
// when the test ends.
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "os/standin/machine.h"
#include "support/scratch.h"

namespace vt::test {

namespace {

namespace fs = std::filesystem;

// What VANTOR_ROOT was before each living Scratch, innermost last.
std::vector<std::optional<std::string>>& SavedRoots() {
  static std::vector<std::optional<std::string>> saved;
  return saved;
}

// Removes a folder tree even where a test took the write permission away.
void RemoveTree(const fs::path& root) {
  std::error_code error;
  if (fs::remove_all(root, error) != static_cast<std::uintmax_t>(-1) && !error) {
    return;
  }
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(root, error);
}

}  // namespace

Scratch::Scratch() : Scratch(std::string()) {}

Scratch::Scratch(const std::string& machineIni) {
  static std::atomic<unsigned> counter{0};
  const char* temp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") + "/vt-machine-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::abort();  // no temporary folder: no test can run
  }
  hostRoot_ = pattern;

  const char* previous = std::getenv("VANTOR_ROOT");
  SavedRoots().push_back(previous != nullptr ? std::optional<std::string>(previous) : std::nullopt);
  ::setenv("VANTOR_ROOT", hostRoot_.c_str(), 1);

  if (!machineIni.empty()) {
    std::ofstream(fs::path(hostRoot_) / "machine.ini") << machineIni;
  }
  const standin::Machine& machine = standin::Machine::Current();
  userKey_ = u"Software\\VantorTest\\";
  for (char digit : std::to_string(++counter)) {
    userKey_ += static_cast<char16_t>(digit);
  }
  folder_ = u"C:\\scratch";
  std::error_code ignored;
  fs::create_directories(machine.DriveC() / "scratch", ignored);
}

Scratch::~Scratch() {
  RemoveTree(hostRoot_);
  std::optional<std::string> previous = SavedRoots().back();
  SavedRoots().pop_back();
  if (previous) {
    ::setenv("VANTOR_ROOT", previous->c_str(), 1);
  } else {
    ::unsetenv("VANTOR_ROOT");
  }
}

}  // namespace vt::test
