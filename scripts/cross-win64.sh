#!/usr/bin/env bash
# Cross-builds the three programs for 64-bit Windows with Debian's mingw-w64,
# statically (no DLL beside the system's own), in build-win64/brel:
# brellin.exe, brel-2.exe and brel-inspect.exe; then runs the Windows build's
# tests under Wine (Debian's wine64, headless), through CTest's
# cross-compiling emulator: the unit tests of the common code and of the
# personalities that need no POSIX host, and the Win32 layer's own.
# Wine runs in a prefix of its own, made fresh in build-win64/wine, with one
# wineserver kept for the whole run (wineserver -p), so that each start costs
# tenths of a second; it is stopped at the end.
#   scripts/cross-win64.sh           build and test
#   scripts/cross-win64.sh --build   build only
set -euo pipefail
cd "$(dirname "$0")/.."
mode=test
case ${1:-} in
  --build) mode=build ;;
  "") ;;
  *) echo "usage: scripts/cross-win64.sh [--build]" >&2 && exit 2 ;;
esac
scripts/setup.sh g++-mingw-w64-x86-64-posix wine64 googletest
root=$PWD/build-win64
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake

# CLI11 and nlohmann-json, header-only, with their CMake files, in a prefix of
# their own: found through /usr, they would bring the host's C headers along.
headers=$root/headers
rm -rf "$headers"
mkdir -p "$headers/include" "$headers/share/cmake"
cp -r /usr/include/CLI /usr/include/nlohmann "$headers/include/"
cp -r /usr/share/cmake/CLI11 /usr/share/cmake/nlohmann_json "$headers/share/cmake/"

# GoogleTest for Windows, from the sources Debian's googletest installs.
if [ ! -f "$root/gtest/lib/libgtest.a" ]; then
  cmake -S /usr/src/googletest -B "$root/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$root/gtest" -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$root/googletest"
  cmake --install "$root/googletest" >/dev/null
fi

# Wine, headless and quiet, in the build's own prefix.
export WINEPREFIX=$root/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
cmake -S . -B "$root/brel" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  "-DCMAKE_PREFIX_PATH=$headers;$root/gtest" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=env;WINEPREFIX=$WINEPREFIX;WINEDEBUG=-all;$wine" >/dev/null
cmake --build "$root/brel"
[ $mode = build ] && exit 0

/usr/lib/wine/wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver -p
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
"$wine" wineboot --init >/dev/null 2>&1
ctest --test-dir "$root/brel" --output-on-failure -j "$(nproc)"
