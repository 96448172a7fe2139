# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model, for std::thread: g++-mingw-w64-x86-64-posix), every program linked
# statically so that it needs no DLL beside the system's own.
#   cmake -S . -B build-win64/brel -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
# Programs (the build's own tools) come from this host; libraries and headers
# from the target's tree, or from prefixes given in CMAKE_PREFIX_PATH: the
# GoogleTest built for the target, and a copy of the header-only CLI11 and
# nlohmann-json with their CMake files (scripts/cross-win64.sh makes both;
# the host's own /usr would bring the host's C headers with them).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
