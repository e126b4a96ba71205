// Payloads carried as resources of the program, written out to temporary
// files before the install copies them to their final places.
#pragma once

#include "os/types.h"
#include "platform/text.h"

namespace vt {

// Owns one temporary file written from a resource of the program: the file
// is deleted again when the object goes, whatever happened in between.
class TempResourceFile {
 public:
  TempResourceFile() = default;
  // Deletes the file at Path() when there is one; a file still in use by
  // another process simply stays behind.
  ~TempResourceFile();
  TempResourceFile(const TempResourceFile&) = delete;
  TempResourceFile& operator=(const TempResourceFile&) = delete;

  // Writes the resource (id, type) of the program to folder + name: its
  // bytes as they are, or, when the build carries its payloads as cabinets
  // (PayloadsAreCabinets), the one file its cabinet holds. An empty folder
  // means the user's temporary folder, asked for anew on every call.
  // Returns 1 when the whole file was written, 0 when the resource is
  // missing (Path() stays as it was) or the file could not be written
  // completely, or the cabinet is damaged (Path() names the file, so a
  // partial file is deleted too).
  int Extract(const Text& folder, os::WORD id, const Text& type, const Text& name);

  // The folder of the last extraction; empty before the first one.
  const Text& Folder() const { return folder_; }
  // The file this object owns; empty while no resource was found.
  const Text& Path() const { return path_; }

 private:
  Text folder_;
  Text path_;
};

// Size in bytes of the program's resource (id, type), as the program
// carries it (a cabinet's size when compressed); 0 when it is missing, so an
// empty resource counts as missing too.
os::DWORD ResourceSize(os::WORD id, const Text& type);

// Whether the build carries its payloads ("DLL" 210, "DAT" 227, "DLL" 233)
// as cabinets: such a build has the resource "CABINET" of type "PAYLOADS".
bool PayloadsAreCabinets();

// Creates or replaces path with the bytes of a found resource of the program.
// S_OK only when every byte was written; E_FAIL for no resource, an empty
// one, a file that cannot be created, and a write that fails or falls short.
os::HRESULT WriteResourceToFile(os::HRSRC resource, const Text& path);

// Creates or replaces path with the file that a found resource of the
// program holds as a cabinet, expanded with the system's cabinet library.
// S_OK only when the cabinet holds exactly one file and all of it was
// written; E_FAIL for no resource, an empty one, a file that cannot be
// created, a damaged cabinet or one of several files, a missing cabinet
// library, and a write that fails or falls short. A partial file is left for
// the caller to delete.
os::HRESULT ExpandResourceToFile(os::HRSRC resource, const Text& path);

}  // namespace vt
