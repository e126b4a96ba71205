// The install folder and the numbered names of the files placed in it.
//
// The toolbar library is never written over in place: a browser that has it
// loaded keeps it locked. Each install deletes the old libraries it can and
// copies the new one under the lowest number that is free.
#pragma once

#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace vt {

// Appends to list the full paths of the files in folder that match pattern
// ("*" and "?", case ignored), skipping folders and the excluded name
// (compared without regard to case; empty excludes nothing). At most 31
// entries are looked at, skipped ones included. Does nothing when folder or
// pattern is empty or list is null.
void FindMatchingFiles(const Text& folder, const Text& pattern, const Text& excluded,
                       std::vector<Text>* list);

// Deletes the files FindMatchingFiles lists, clearing their read-only flag
// first when asked. Goes on past a file that cannot be deleted (one a browser
// holds) and returns true only when every listed file went; an empty list is
// true. False at once for an empty folder or pattern.
bool DeleteMatchingFiles(const Text& folder, const Text& pattern, const Text& excluded,
                         bool clearReadOnly);

// folder + base + N + "." + extension for the lowest N from 1 upward whose
// path does not exist (a folder of that name counts as taken). folder must
// end with a backslash. An empty extension gives folder + base + N, the name
// Windows would make of a trailing dot anyway.
Text MakeVersionedPath(const Text& folder, const Text& base, const Text& extension);

// The free numbered path for the toolbar library: VantorToolbar<N>.dll.
Text VersionedToolbarPath(const Text& folder);

// The free numbered path for a file name: "vantordict.dat" gives
// vantordict<N>.dat. Only the part after the last "/" names the file. A name
// without an extension gets the number at its end ("readme" gives readme1).
Text VersionedPathFor(const Text& folder, const Text& name);

}  // namespace vt
