// Payloads carried as resources of the program, written into the folder
// where they are installed.
//
// A payload is never staged anywhere else: a shared folder (the temporary
// folder of SYSTEM, or of a user whose un-elevated programs run beside the
// elevated installer) lets others plant a file or a link under the name we
// would write, or change the file between our write and our use of it. So a
// payload is written straight into the install folder, which only
// administrators may change, under a name of its own that is created new and
// shared with nobody while it is written, and then renamed to its place.
#pragma once

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// The start of the private names of payloads being written; the install
// deletes files of such names that a killed install left.
inline constexpr TextConstant kStagedFilePrefix = u"VantorSetup-";

// How writing a payload went.
enum class Staging {
  kWritten,     // the whole payload is in the file
  kNoPayload,   // the build carries no such resource, or an empty one
  kDamaged,     // its cabinet is damaged, or holds other than one file
  kNotCreated,  // the folder would not take a new file
  kNotWritten,  // a write failed or fell short
};

// Owns one payload written under a private name, until it is placed: the
// file is deleted when the object goes without placing it (after any
// failure too), whatever happened in between.
class StagedPayload {
 public:
  StagedPayload() = default;
  ~StagedPayload();
  StagedPayload(const StagedPayload&) = delete;
  StagedPayload& operator=(const StagedPayload&) = delete;

  // Writes the resource (id, type) of the program into folder (which ends
  // with a backslash) as a new file "VantorSetup-<process>-<count>.tmp",
  // created with CREATE_NEW and no sharing: its bytes as they are, or, when
  // the build carries its payloads as cabinets (PayloadsAreCabinets), the
  // one file its cabinet holds. Path() names the file from its creation on
  // (empty when none could be created). One call in an object's life; a
  // second one is kNotCreated.
  Staging Write(const Text& folder, os::WORD id, const Text& type);

  // Renames the written file to target (MoveFileExW, replacing a file of
  // that name; a file that a running browser has loaded cannot be
  // replaced). True when it went; the object then owns nothing. False with
  // the system's last error otherwise, and the file stays the object's.
  bool Place(const Text& target);

  // The file this object owns; empty when it owns none.
  const Text& Path() const { return path_; }

 private:
  Text path_;
};

// Holds an installed payload open for reading, shared for reading only, so
// that nobody can write, replace or delete it while the object lives, and
// checks its SHA-256 against the digest the build recorded for payload id
// (the resource id of type "PAYLOADDIGEST"). Kept alive until the library
// has been loaded, so that what was checked is what is loaded.
class DigestCheck {
 public:
  DigestCheck(const Text& path, os::WORD id);
  ~DigestCheck();
  DigestCheck(const DigestCheck&) = delete;
  DigestCheck& operator=(const DigestCheck&) = delete;

  // False too when the file cannot be read or the build recorded no digest;
  // a mismatch leaves ERROR_INVALID_DATA as the last error.
  bool Matches() const { return matches_; }
  // Lets go of the file before the object goes (to delete a file that did
  // not match).
  void Release();

 private:
  os::HANDLE file_;
  bool matches_ = false;
};

// Size in bytes of the program's resource (id, type), as the program
// carries it (a cabinet's size when compressed); 0 when it is missing, so an
// empty resource counts as missing too.
os::DWORD ResourceSize(os::WORD id, const Text& type);

// Whether the build carries its payloads ("DLL" 210, "DAT" 227, "DLL" 233)
// as cabinets: such a build has the resource "CABINET" of type "PAYLOADS".
bool PayloadsAreCabinets();

// Writes a found resource of the program, as it is, to an open file.
// kWritten only when every byte was written; kNoPayload for no resource or
// an empty one; kNotWritten for a write that fails or falls short.
Staging WriteResourceToFile(os::HRSRC resource, os::HANDLE file);

// Writes the file that a found resource of the program holds as a cabinet,
// expanded with the system's cabinet library, to an open file. kWritten
// only when the cabinet holds exactly one file and all of it was written;
// kNoPayload for no resource or an empty one; kNotWritten for a write that
// fails or falls short; kDamaged for a damaged cabinet, one of several
// files, or a missing cabinet library.
Staging ExpandResourceToFile(os::HRSRC resource, os::HANDLE file);

}  // namespace vt
