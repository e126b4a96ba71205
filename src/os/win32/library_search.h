// Where this program takes its libraries from. A downloaded setup.exe sits
// in a folder full of other downloads, and by default Windows looks for a
// library in the program's own folder before the system folder: a library
// there named like a system one would run inside the installer. So before
// anything can load a library, the search is restricted to the system
// folder.
#ifndef VANTOR_OS_WIN32_LIBRARY_SEARCH_H
#define VANTOR_OS_WIN32_LIBRARY_SEARCH_H

#include <cstddef>

namespace os::win32 {

// The system libraries that this program, or the system's own libraries on
// its behalf, load after the program has started: taken from a loader trace
// of a quiet run and of a wizard run (docs/robustness.md). Not listed: what
// the loader brings in with the imports before the program's first
// instruction (no program can help those), the common controls (the
// manifest binds them to the side-by-side store, never to a folder's copy)
// and the libraries that this program loads by their full path.
extern const wchar_t* const kLibrariesLoadedAfterStart[];
extern const std::size_t kLibrariesLoadedAfterStartCount;

enum class LibrarySearch {
  kSystemFolderOnly,  // SetDefaultDllDirectories: every search is the system folder's
  kPreloaded,         // the list above loaded by full path; no current folder
};

// Restricts the search: with SetDefaultDllDirectories where kernel32 has it
// (Windows 8, and Vista and 7 with their update; not 2000 nor XP);
// otherwise with SetDllDirectoryW(L"") where it exists (XP SP1 on), which
// takes the current folder out of the search, and by loading the listed
// libraries from the system folder by full path, so that a later load by
// name finds them already loaded. Call first thing in the process.
LibrarySearch RestrictLibrarySearch();

// The second half of the fallback: loads each listed library that the
// system folder holds, by its full path, and keeps it loaded.
void PreloadFromSystemFolder();

}  // namespace os::win32

#endif
