# The 64-bit test twin: the same sources built for x86-64, never shipped.
# Wine on these machines runs only 64-bit Windows programs, so the twin is
# what runs the Windows behaviour in our tests; the product's 32-bit images
# are checked without running them.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VT_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
