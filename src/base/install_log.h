// The install log: what a run did, for the administrator who pushed a quiet
// install and reads only its exit code. Every run appends to
// "VantorToolbarSetup.log" in the user's temporary folder, a machine run in
// the program's folder under program files (FolderFor): a start line, one
// line for each step of the install with its result (and, for a failure, the
// Windows error and the path or key it concerned), and the exit code. Lines
// are UTF-8 and begin with the local time.
//
// Each line is opened, appended and closed on its own: nothing is held open
// between lines, and a killed install keeps what it logged. A line that would
// take the file past kLimitBytes first renames it to
// "VantorToolbarSetup.old.log", replacing the older one.
//
// The log is never written through a link or a file of several names: such
// a log counts as one that cannot be written.
//
// A log that cannot be written changes nothing else: every call returns as
// soon as its one attempt fails (no retry, no wait), the first failure
// silences the object for the rest of its life, and the calling thread's last
// error is left as the caller had it.
#pragma once

#include <string>

#include "os/types.h"
#include "platform/text.h"

namespace vt {

class InstallLog {
 public:
  static constexpr os::DWORD kLimitBytes = 1024 * 1024;

  // The log in the user's temporary folder.
  InstallLog();
  // The log in `folder`, which ends with a backslash.
  explicit InstallLog(Text folder);

  // The folder a run logs into. A machine run ("/m", which deployment tools
  // start as SYSTEM) logs into the program's folder under program files,
  // created when missing, which only administrators may change; any other
  // run into the user's temporary folder. SYSTEM's temporary folder is one
  // that every user may write on older systems.
  static Text FolderFor(bool machineRun);

  // The run's first line: the program's version, the command line as given
  // (it carries no secret), the Windows version and service pack, and
  // whether the user is an administrator.
  void Start(const Text& commandLine, bool administrator);
  // A step and its result. A failed step records the calling thread's last
  // error, so it is called right after the call that failed. `subject` is
  // the path or key the step worked on; it may be empty.
  // The step's name is plain text, so that nothing between the failed call
  // and this one can touch the last error. Returns `succeeded`.
  bool Step(const char16_t* step, bool succeeded, const Text& subject = Text());
  // A step whose result is an HRESULT, written in hex.
  void StepResult(const char16_t* step, os::HRESULT result, const Text& subject = Text());
  // A step whose result the install does not look at.
  void Done(const char16_t* step, const Text& subject = Text());
  // The run's last line; `why` (may be empty) says what the code owes to.
  void Exit(int exitCode, const Text& why = Text());
  // One line of any text, after the time.
  void Write(const Text& text);

  const Text& Folder() const { return folder_; }
  Text Path() const;
  Text OldPath() const;

 private:
  bool Append(const std::string& bytes);

  Text folder_;
  bool silenced_ = false;
};

}  // namespace vt
