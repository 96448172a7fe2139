#!/usr/bin/env bash
# Cross-builds the three programs for 64-bit Windows with Debian's mingw-w64,
# statically (no DLL beside the system's own), in build-win64/brel:
# brellin.exe, brel-2.exe and brel-inspect.exe; then runs the Windows build's
# tests under Wine (Debian's wine64, headless): through CTest's
# cross-compiling emulator the unit tests of the common code and of the
# personalities that need no POSIX host, and the Win32 layer's own; then the
# whole-program tests, which a Linux build in build-win64/linux runs against
# the .exe files through Wine, each run of brellin.exe and brel-2.exe checked
# byte for byte against the Linux program's (standard output, status, the
# history's bytes), and the count of runs so checked.
# Not run against the Windows programs, since Windows cannot express them:
#   - a Linux FIFO, socket or device node as a file (HostSafety.AFifoSocket...,
#     HostileInput.LogGivenAsAPipe, InspectProgram.FailuresSay... and
#     MatchForesees..., Kill.CtrlCEndsBrellinWhileItWaitsOnAPipedLog): Windows
#     has none, and Wine shows them as files, a FIFO read at once to its end;
#   - locks a Linux process holds (fcntl(), flock()) on the history
#     (HostSafety.ALockTheCaller..., ARunWaitsForTheHistoryLock...,
#     InspectProgram.MatchNotesALock...): a Windows program takes and sees
#     LockFileEx() locks, which Linux programs do not see, nor Wine the others;
#   - Linux signals and file-description flags (HostSafety.OneEndingSignal...,
#     TwoEndingSignals..., AnEndedRunLeavesTheSharedOutputsFlags...,
#     ABreakIgnoredAtStart..., Kill.SigkillInTheHistoryPhase..., CtrlCIn
#     BrellinStops..., EndingSignalsWaitForTheChunkWrite...): a Windows
#     program's ending events are a console's (Ctrl-C, Ctrl-Break, close,
#     logoff, shutdown), which a signal to Wine does not make, and it has no
#     descriptors whose flags it shares. The Kill tests, run under Wine, stop
#     none of their runs: they wait for the history to be open in the process
#     they started, which is the runner, so every signal comes once the run
#     has ended;
#   - resource limits (HostSafety.AFileSizeLimit..., AnAllocationFailure...):
#     Windows has no file-size limit, and Wine itself cannot start under an
#     address-space limit;
#   - a run as another user (ProgramRun.ReadOnlyHistoryIsRefusedAtTheOpen):
#     Wine runs only for the owner of its prefix;
#   - standard descriptors closed before the start (HostSafety.Closed
#     StandardDescriptors...): Wine takes a program's standard handles from
#     descriptors 0 to 2 as it finds them, and what Wine opens itself as it
#     starts may take a number closed, so that the program's standard output
#     is a file of Wine's rather than the missing handle of a Windows program
#     started without one (1 run in 4 here ended with status 1, not 10);
#   - a file name with characters Windows refuses (InspectTimeline.ShowsThe
#     DryRun: "odd&<\"name\">?.log");
#   - of the console's events, all but Ctrl-C (which WindowsConsole.* sends):
#     GenerateConsoleCtrlEvent of a Ctrl-Break fails under Wine 8, which sends
#     only Ctrl-C, and nothing under Wine sends a program a console close, a
#     logoff or a shutdown; the Win32 layer's unit tests send all five to its
#     handler instead;
#   - and, unless asked for with --all, InspectProperty.MatchPredictsTheRun:
#     it can be expressed, but its generated cases take over two minutes
#     through Wine (132 s here, 500 runs checked), too long for CI.
# Wine runs in a prefix of its own, made fresh in build-win64/wine, with one
# wineserver kept for the whole run (wineserver -p), so that each start costs
# tenths of a second; it is stopped at the end.
#   scripts/cross-win64.sh           build and test
#   scripts/cross-win64.sh --all     build and test, the long property test too
#   scripts/cross-win64.sh --build   build only
#   scripts/cross-win64.sh --headers only set up the cross build's copy of the
#                                    header-only libraries (for another build)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=test
case ${1:-} in
  --build) mode=build ;;
  --all) mode=all ;;
  --headers) mode=headers ;;
  "") ;;
  *) echo "usage: scripts/cross-win64.sh [--build|--all|--headers]" >&2 && exit 2 ;;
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
[ $mode = headers ] && exit 0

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

# The whole-program tests against the Windows programs, from a Linux build
# of the tests that also builds the Linux programs they are checked against.
cmake -S . -B "$root/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREL_WINDOWS_PROGRAMS="$root/brel" \
  "-DBREL_WINDOWS_RUNNER=env WINEPREFIX=$WINEPREFIX WINEDEBUG=-all $wine" >/dev/null
cmake --build "$root/linux" --target program_tests_win64 safety_tests_win64 inspect_program_tests_win64
not_expressible='^win64\.(HostSafety\.(ClosedStandardDescriptors|AFifoSocketOrDevice|ALockTheCallerHolds|ARunWaitsForTheHistoryLock|OneEndingSignal|TwoEndingSignals|AnEndedRunLeavesTheSharedOutputsFlags|ABreakIgnoredAtStart|AFileSizeLimit|AnAllocationFailure)|InspectProgram\.(FailuresSayWhatIsWrong|MatchForeseesTheHistoriesARunRefuses|MatchNotesALock)|HostileInput\.LogGivenAsAPipe|Kill\.(CtrlCEndsBrellinWhileItWaitsOnAPipedLog|SigkillInTheHistoryPhase|CtrlCInBrellinStopsBetweenPlatformCalls|EndingSignalsWaitForTheChunkWrite)|ProgramRun\.ReadOnlyHistoryIsRefusedAtTheOpen|InspectTimeline\.ShowsTheDryRun)'
[ $mode = all ] || not_expressible="$not_expressible|^win64\.InspectProperty\.MatchPredictsTheRun$"
identity=$root/identity.log
rm -f "$identity"
BREL_IDENTITY_LOG=$identity ctest --test-dir "$root/linux" --output-on-failure -j "$(nproc)" \
  -R '^win64\.' -E "$not_expressible"
echo "byte-identity check: $(awk '{ n += $1 } END { print n + 0 }' "$identity") runs of brellin.exe and brel-2.exe" \
  "gave the Linux programs' standard output, status and files"
