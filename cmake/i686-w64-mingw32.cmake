# The product: setup.exe and the libraries it carries, a 32-bit x86 program.
# The browser that loads the toolbar is a 32-bit process, and the systems the
# gates accept include 32-bit ones; 64-bit Windows runs it through WOW64.
# The compiler's own target, i686 with the x87 unit and no SSE, is kept: the
# images are checked for it (tests/images/check_images.sh).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VT_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
