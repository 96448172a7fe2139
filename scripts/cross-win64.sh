#!/usr/bin/env bash
# Cross-builds the three programs for 64-bit Windows with Debian's mingw-w64,
# statically (no DLL beside the system's own), in build-win64/brel:
# brellin.exe, brel-2.exe and brel-inspect.exe.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh g++-mingw-w64-x86-64-posix wine64
root=$PWD/build-win64

# CLI11 and nlohmann-json, header-only, with their CMake files, in a prefix of
# their own: found through /usr, they would bring the host's C headers along.
headers=$root/headers
rm -rf "$headers"
mkdir -p "$headers/include" "$headers/share/cmake"
cp -r /usr/include/CLI /usr/include/nlohmann "$headers/include/"
cp -r /usr/share/cmake/CLI11 /usr/share/cmake/nlohmann_json "$headers/share/cmake/"

cmake -S . -B "$root/brel" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$headers" \
  -DBREL_TESTS=OFF >/dev/null
cmake --build "$root/brel"
