// Process start-up on Windows: the runtime has already removed the program's
// own name from the command line.
#include "app/entry.h"
#include "os/win32/library_search.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand) {
  // Before anything can load a library.
  os::win32::RestrictLibrarySearch();
  return vt::wWinMain(reinterpret_cast<os::HINSTANCE>(instance),
                      reinterpret_cast<os::HINSTANCE>(previous),
                      reinterpret_cast<os::LPWSTR>(commandLine), showCommand);
}
