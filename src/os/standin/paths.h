// Windows paths on the stand-in machine's C: drive.
//
// A Windows path is first taken apart the way Windows normalises it (either
// slash separates, repeated separators collapse, "." and ".." are applied)
// and then looked up below the machine's drive_c/ folder one name at a time,
// without regard to case: the name as given when it exists, else the first
// entry of the folder that differs from it only in case. Names that do not
// exist yet keep the case the caller gave, so a new file is stored under
// the name it was created with.
//
// Only drive C exists. Other drive letters, relative paths (there is no
// current directory) and "C:name" give ERROR_PATH_NOT_FOUND, as a path on a
// missing drive does on Windows; UNC paths give ERROR_BAD_NETPATH, as for
// an unreachable server. A path rooted without a drive ("\dir\file") is on
// the current drive, which is always C:.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "os/types.h"

namespace standin {

// A path on drive C, taken apart: the names below C:\ with "." and ".."
// already applied. No names at all is the root, C:\ itself.
struct WindowsPath {
  std::vector<std::u16string> names;
  // The text ended with a separator after a name: the caller meant a folder.
  bool trailingSeparator = false;

  bool IsRoot() const { return names.empty(); }
  // The folder that holds the last name (the root holds itself).
  WindowsPath Parent() const;
  std::u16string Text() const;
};

// Parses a path on drive C. ERROR_SUCCESS, or the error Windows gives for
// such a path (see above); ERROR_INVALID_NAME for a name holding a
// character that no Windows name may hold (wildcards included, except in
// the last name when wildcardsInLastName is set, as a search pattern has
// them); ERROR_FILENAME_EXCED_RANGE for a name longer than 255 units.
os::DWORD ParseWindowsPath(std::u16string_view text, WindowsPath* path,
                           bool wildcardsInLastName = false);

// The file system's rule for names: compared unit by unit after mapping
// lower case to upper case (ASCII, Latin-1, Latin Extended-A, Greek,
// Cyrillic and the full-width Latin letters).
char16_t UpcaseUnit(char16_t unit);
std::u16string Upcase(std::u16string_view text);
bool SameName(std::u16string_view a, std::u16string_view b);

// A search pattern's match: "*" any run of units, "?" exactly one, the
// rest without regard to case; "*.*" matches every name, dotted or not.
bool MatchesPattern(std::u16string_view pattern, std::u16string_view name);

// True when path is folder itself or lies below it.
bool IsWithin(const WindowsPath& path, const WindowsPath& folder);

// Where a Windows path lies on the host.
struct HostLocation {
  enum class State {
    kFound,          // every name exists
    kParentFound,    // all but the last exist, and the last one's folder is a folder
    kParentMissing,  // a folder on the way is missing or is not a folder
  };
  State state = State::kParentMissing;
  // Existing names as stored on the host, missing ones as given.
  std::filesystem::path host;
};

// Looks the path up below Machine::Current().DriveC().
HostLocation Locate(const WindowsPath& path);

// A UNC path: two backslashes, then a server.
bool IsUncPath(std::u16string_view path);

// PathCombineW's text rules (shlwapi's): folder and name joined with one
// backslash, an absolute name replacing the folder, "\name" starting again
// at the folder's root, then "." and ".." applied (only backslashes
// separate; ".." never climbs above the root). Each part counts up to
// MAX_PATH - 1 units; false when the joined path reaches MAX_PATH.
bool CombinePaths(std::u16string_view folder, std::u16string_view name, std::u16string* combined);

// UTF-16 names as the host stores them (UTF-8), and back. FromHostName
// gives false for a host name that no Windows name maps onto.
std::string ToHostName(std::u16string_view name);
bool FromHostName(const char* hostName, std::u16string* name);

}  // namespace standin
