# Cross-build for Windows over Debian's mingw-w64: its headers, its C runtime
# import libraries and its GCC's C++ runtime (win32 thread model: the
# runtime's locks and thread-local storage stand on the Windows calls
# directly, with no POSIX thread library linked into the program).
#
# Included by the toolchain file of one target, which sets VT_MINGW_TRIPLE:
# cmake/i686-w64-mingw32.cmake builds the product (a 32-bit program),
# cmake/x86_64-w64-mingw32.cmake the 64-bit twin that only our tests run.
#
# VT_WINDOWS_COMPILER picks the compiler:
#   clang  clang 19 with lld 19, the program optimised whole at the link
#          (the product's; docs/performance.md has what it wins)
#   gcc    mingw-w64's GCC 12 with GNU ld, without link-time optimisation
#          (its 32-bit optimiser stops with an internal error); the
#          benchmark's reference for the install's speed
set(CMAKE_SYSTEM_NAME Windows)
if(NOT VT_WINDOWS_COMPILER)
  set(VT_WINDOWS_COMPILER clang)
endif()
set(VT_WINDOWS_COMPILER "${VT_WINDOWS_COMPILER}" CACHE STRING
    "Compiler of the Windows build: clang (the product's) or gcc (the benchmark's reference)")
# The compiler checks build with the same choice.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VT_WINDOWS_COMPILER)
set(vt_link_flags "-static -static-libgcc -static-libstdc++")
if(VT_WINDOWS_COMPILER STREQUAL "clang")
  set(vt_llvm /usr/lib/llvm-19/bin)
  set(CMAKE_C_COMPILER ${vt_llvm}/clang)
  set(CMAKE_CXX_COMPILER ${vt_llvm}/clang++)
  set(CMAKE_C_COMPILER_TARGET ${VT_MINGW_TRIPLE})
  set(CMAKE_CXX_COMPILER_TARGET ${VT_MINGW_TRIPLE})
  # Archives of bitcode need LLVM's own archiver for their symbol tables.
  set(CMAKE_AR ${vt_llvm}/llvm-ar CACHE FILEPATH "Archiver of the Windows build")
  set(CMAKE_RANLIB ${vt_llvm}/llvm-ranlib CACHE FILEPATH "Archive indexer of the Windows build")
  # (A C program links no C++ runtime: the driver would warn of that flag.)
  string(APPEND vt_link_flags " -fuse-ld=lld -B${vt_llvm} -Wno-unused-command-line-argument")
elseif(VT_WINDOWS_COMPILER STREQUAL "gcc")
  set(CMAKE_C_COMPILER ${VT_MINGW_TRIPLE}-gcc-win32)
  set(CMAKE_CXX_COMPILER ${VT_MINGW_TRIPLE}-g++-win32)
else()
  message(FATAL_ERROR "VT_WINDOWS_COMPILER is clang or gcc, not ${VT_WINDOWS_COMPILER}")
endif()
set(CMAKE_RC_COMPILER ${VT_MINGW_TRIPLE}-windres)
set(CMAKE_STRIP ${VT_MINGW_TRIPLE}-strip CACHE FILEPATH "Strip of the Windows build")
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
set(CMAKE_EXE_LINKER_FLAGS_INIT "${vt_link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${vt_link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${vt_link_flags}")
# -O2 rather than -O3 for release builds: g++ 12 at -O3 reports false
# overlaps in inlined std::basic_string copies (-Wrestrict), which -Werror
# turns into failures. The program's own code is compiled for size on top
# (the top CMakeLists.txt).
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of release builds")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of release builds")
