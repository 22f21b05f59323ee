# Cross-compiles the Windows build with Debian's mingw-w64 toolchain
# (package g++-mingw-w64-x86-64) for 64-bit Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(UCV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${UCV_MINGW_TRIPLET}-g++)

# Libraries and headers come from the toolchain's own tree; programs such
# as gzip from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${UCV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
