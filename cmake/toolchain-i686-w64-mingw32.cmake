# Cross build for 32-bit Windows with Debian's MinGW-w64 compilers (package
# g++-mingw-w64-i686). The posix flavour of the compilers is used: its C++ library has
# std::thread and std::mutex (on top of winpthreads, linked statically with the rest of
# the runtime). Programs built here run on Linux through wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(EVIDOR_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${EVIDOR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${EVIDOR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${EVIDOR_MINGW_TRIPLE}-windres)

# Nothing of the build machine's own libraries and headers: everything comes from the
# cross toolchain or is built here from source.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs and generators built for Windows run through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
