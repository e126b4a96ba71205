// A clean place for one test: on the stand-in a fresh temporary machine, on
// Windows a scratch registry key and folder that are removed afterwards.
#pragma once

#include <string>

#include "os/types.h"

namespace vt::test {

class Scratch {
 public:
  Scratch();
  // Stand-in only: the fresh machine starts from this machine.ini text (for
  // instance a limited user) instead of the default one.
  explicit Scratch(const std::string& machineIni);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // A subkey path (no trailing backslash) below HKEY_CURRENT_USER that does
  // not exist yet; it and everything below it goes when the test ends.
  const std::u16string& UserKey() const { return userKey_; }
  // The Windows path (no trailing backslash) of an empty folder.
  const std::u16string& Folder() const { return folder_; }

 private:
  std::u16string userKey_;
  std::u16string folder_;
  std::string hostRoot_;
};

}  // namespace vt::test
