/* The probes' control: loads a library by its bare name, as the system's
   own libraries do, so that a probe beside this program is loaded.
     load_by_name.exe NAME  -> 0 when the library was loaded */
#include <windows.h>

int wmain(int argc, wchar_t** argv) { return argc == 2 && LoadLibraryW(argv[1]) != NULL ? 0 : 1; }
