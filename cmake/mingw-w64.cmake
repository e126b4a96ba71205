# Cross-build for Windows with Debian's mingw-w64, win32 thread model: the
# C++ runtime's locks and thread-local storage stand on the Windows calls
# directly, with no POSIX thread library linked into the program.
#
# Included by the toolchain file of one target, which sets VT_MINGW_TRIPLE:
# cmake/i686-w64-mingw32.cmake builds the product (a 32-bit program),
# cmake/x86_64-w64-mingw32.cmake the 64-bit twin that only our tests run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${VT_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${VT_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${VT_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The headers offer only what Windows 2000 has, the oldest system the gates
# accept, and the C runtime's only what its msvcrt.dll (6.1) exports:
# anything newer is looked up at run time with a fallback. The imports that
# remain are checked against tests/images/imports.tsv.
set(vt_windows_2000 "-D_WIN32_WINNT=0x0500 -DWINVER=0x0500 -D__MSVCRT_VERSION__=0x0600")
set(CMAKE_C_FLAGS_INIT "${vt_windows_2000}")
set(CMAKE_CXX_FLAGS_INIT "${vt_windows_2000}")
# A bare Windows (or Wine prefix) has none of the toolchain's runtime DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# -O2 rather than -O3 for release builds: g++ 12 at -O3 reports false
# overlaps in inlined std::basic_string copies (-Wrestrict), which -Werror
# turns into failures.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of release builds")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of release builds")
