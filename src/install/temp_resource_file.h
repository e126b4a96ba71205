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

  // Writes the resource (id, type) of the program to folder + name. An empty
  // folder means the user's temporary folder, asked for anew on every call.
  // Returns 1 when the whole resource was written, 0 when the resource is
  // missing (Path() stays as it was) or the file could not be written
  // completely (Path() names it, so a partial file is deleted too).
  int Extract(const Text& folder, os::WORD id, const Text& type, const Text& name);

  // The folder of the last extraction; empty before the first one.
  const Text& Folder() const { return folder_; }
  // The file this object owns; empty while no resource was found.
  const Text& Path() const { return path_; }

 private:
  Text folder_;
  Text path_;
};

// Size in bytes of the program's resource (id, type); 0 when it is missing,
// so an empty resource counts as missing too.
os::DWORD ResourceSize(os::WORD id, const Text& type);

// Creates or replaces path with the bytes of a found resource of the program.
// S_OK only when every byte was written; E_FAIL for no resource, an empty
// one, a file that cannot be created, and a write that fails or falls short.
os::HRESULT WriteResourceToFile(os::HRSRC resource, const Text& path);

}  // namespace vt
