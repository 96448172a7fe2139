#!/usr/bin/env bash
# Builds the Debian package in build-deb/ with CPack.
#   scripts/package.sh           build it
#   scripts/package.sh --lint    build it and check it without installing it:
#                                lintian must report no error and no warning;
#                                its files (the copyright, the change log,
#                                brel-inspect's bash completion, the manual
#                                pages) are there; its programs are hardened
#   scripts/package.sh --check   all of --lint, then install it with dpkg -i,
#                                check the installed programs' hardening, the
#                                installed copyright and change log, and the
#                                installed completion with brel-inspect, run
#                                the programs on a scratch copy of the
#                                installed samples and the installed README's
#                                transcripts with them, and remove it (as
#                                root)
#   scripts/package.sh --win64   build the Windows ZIP, brel-<version>-win64.zip,
#                                in build-win64/package (cross-compiled, see
#                                scripts/cross-win64.sh) and check it: its
#                                files, and that each program unzipped starts
#                                under Wine and prints its usage, the bytes of
#                                the Linux program's
set -euo pipefail
cd "$(dirname "$0")/.."
mode=build
case ${1:-} in
  --lint) mode=lint ;;
  --check) mode=check ;;
  --win64) mode=win64 ;;
  "") ;;
  *) echo "usage: scripts/package.sh [--lint|--check|--win64]" >&2 && exit 2 ;;
esac

if [ $mode = win64 ]; then
  scripts/setup.sh g++-mingw-w64-x86-64-posix wine64 unzip
  root=$PWD/build-win64
  scripts/cross-win64.sh --headers
  cmake -S . -B "$root/package" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$root/headers" \
    -DBREL_TESTS=OFF >/dev/null
  cmake --build "$root/package" >/dev/null
  rm -f "$root"/package/brel-*-win64.zip
  (cd "$root/package" && cpack >cpack.log 2>&1) || { cat "$root/package/cpack.log" >&2 && exit 1; }
  zip=$(echo "$root"/package/brel-*-win64.zip)
  [ -f "$zip" ] || { echo "cpack made no ZIP" >&2 && exit 1; }
  folder=$(basename "$zip" .zip)
  echo "$zip: $(stat -c %s "$zip") bytes"
  # Exactly these files, in one folder named as the ZIP.
  expected=$(printf '%s\n' brellin.exe brel-2.exe brel-inspect.exe README.md LICENSE \
    doc/timeline-samples.png doc/timeline-out-of-order.png \
    man/brellin.txt man/brel-2.txt man/brel-inspect.txt \
    samples/ORVANE.LNG samples/session.log samples/session-lf.log samples/history.dat \
    samples/one-span.log samples/two-inside.dat samples/out-of-order.dat | sort)
  contents=$(zipinfo -1 "$zip" | grep -v '/$' | sed "s|^$folder/||" | sort)
  [ "$contents" = "$expected" ] ||
    { echo "the ZIP holds other files than these:" >&2 && diff <(echo "$expected") <(echo "$contents") >&2; exit 1; }
  zipinfo -1 "$zip" | grep -v '/$'
  unpacked=$(mktemp -d)
  export WINEPREFIX=$unpacked/wine WINEDEBUG=-all
  trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$unpacked"' EXIT
  unzip -q "$zip" -d "$unpacked"
  mkdir -p "$WINEPREFIX"
  /usr/lib/wine/wineserver -p
  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
  # Each program starts and prints its usage, byte for byte the usage of
  # the Linux program built from the same tree, with the same status.
  cmake -S . -B build-win64/linux -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-win64/linux --target brellin brel-2 brel-inspect >/dev/null
  for run in brellin brel-2 "brel-inspect --help"; do
    set -- $run
    program=$1
    shift
    status=0
    /usr/lib/wine/wine64 "$unpacked/$folder/$program.exe" "$@" >"$unpacked/windows.out" || status=$?
    linux=0
    "build-win64/linux/$program" "$@" >"$unpacked/linux.out" || linux=$?
    cmp "$unpacked/windows.out" "$unpacked/linux.out" ||
      { echo "$program.exe $* printed other bytes than $program" >&2 && exit 1; }
    [ "$status" -eq "$linux" ] || { echo "$program.exe $* ended with $status, not $linux" >&2 && exit 1; }
    echo "${run/$program/$program.exe}: its usage, status $status, as on Linux:" \
      "$(grep -a -m1 -i usage "$unpacked/windows.out" | tr -d '\r\007')"
  done
  echo "the ZIP is complete, and its programs start under Wine"
  exit 0
fi
package=brel
if [ $mode = check ] && dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
  echo "the package $package is installed already; remove it first (dpkg -r $package)" >&2
  exit 1
fi

# dpkg-shlibdeps works out the dependencies; CPack finds the binaries with
# file; lintian checks the package.
if [ $mode = build ]; then
  scripts/setup.sh dpkg-dev file
else
  scripts/setup.sh dpkg-dev file lintian
fi
rm -rf build-deb/_CPack_Packages build-deb/*.deb
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREL_TESTS=OFF >/dev/null
cmake --build build-deb >/dev/null
(cd build-deb && cpack -G DEB >cpack.log 2>&1) || { cat build-deb/cpack.log >&2 && exit 1; }
deb=$(echo build-deb/"$package"_*.deb)
[ -f "$deb" ] || { echo "cpack made no package" >&2 && exit 1; }
echo "$deb"
dpkg-deb --field "$deb" Package Version Architecture Maintainer Depends
if [ $mode = build ]; then
  exit 0
fi

# Each program in DIR (a directory that holds usr/) is a position-independent
# executable, its relocations read-only and bound at start (RELRO, BIND_NOW),
# with the stack protector.
check_hardening() {
  local program file flags
  for program in $programs; do
    file=$1/usr/bin/$program
    flags=$(readelf -d "$file" | grep -E '\((FLAGS|FLAGS_1)\)' | tr '\n' ' ')
    readelf -h "$file" | grep -q 'Type: *DYN' || { echo "$file is not PIE" >&2 && return 1; }
    readelf -lW "$file" | grep -q GNU_RELRO || { echo "$file has no RELRO" >&2 && return 1; }
    [[ $flags == *BIND_NOW* || $flags == *" NOW"* ]] ||
      { echo "$file is not bound at start (no BIND_NOW): $flags" >&2 && return 1; }
    nm -D "$file" | grep -q ' U __stack_chk_fail' ||
      { echo "$file has no stack protector (no __stack_chk_fail)" >&2 && return 1; }
    echo "$file: PIE, RELRO, BIND_NOW, stack protector"
  done
}

echo "\$ lintian --display-info $deb"
status=0
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" >build-deb/lintian.txt 2>&1 ||
  status=$?
grep -v '^running with root privileges' build-deb/lintian.txt || true
[ "$status" -eq 0 ] || { echo "lintian found an error or a warning (status $status)" >&2 && exit 1; }

# The dependencies come from dpkg-shlibdeps: the C and C++ libraries.
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libstdc++6; do
  grep -q "$library" <<<"$depends" || { echo "Depends lacks $library: $depends" >&2 && exit 1; }
done
# The completion is loaded by bash-completion, which the package recommends.
[ "$(dpkg-deb --field "$deb" Recommends)" = bash-completion ] ||
  { echo "the package does not recommend bash-completion" >&2 && exit 1; }
contents=$(dpkg-deb --contents "$deb" | awk '{ print $NF }' | sed 's|^\./|/|')
doc=/usr/share/doc/$package
completion=/usr/share/bash-completion/completions/brel-inspect
for file in $doc/copyright $doc/changelog.gz $doc/README.md $doc/examples/session.log \
  $doc/doc/timeline-samples.png $doc/doc/timeline-out-of-order.png \
  $completion /usr/share/man/man1/brel-inspect.1.gz; do
  grep -qx "$file" <<<"$contents" || { echo "the package lacks $file" >&2 && exit 1; }
done
programs=$(sed -n 's|^/usr/bin/||p' <<<"$contents")
for program in brellin brel-2 brel-inspect; do
  grep -qx "$program" <<<"$programs" || { echo "the package lacks $program" >&2 && exit 1; }
  grep -qx "/usr/share/man/man1/$program.1.gz" <<<"$contents" ||
    { echo "the package lacks the manual page of $program" >&2 && exit 1; }
done
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
check_hardening "$unpacked"
rm -rf "$unpacked"
if [ $mode = lint ]; then
  echo "the package is clean to lintian, complete and hardened"
  exit 0
fi

dpkg -i "$deb"
trap 'dpkg -r "$package" >/dev/null' EXIT
check_hardening ""
for file in $doc/copyright $doc/changelog.gz $completion; do
  [ -f "$file" ] || { echo "$file is not installed" >&2 && exit 1; }
done
grep -q '^License: Expat$' "$doc/copyright" || { echo "$doc/copyright names no MIT (Expat) licence" >&2 && exit 1; }
tests/completion_test.sh "$completion" /usr/bin/brel-inspect
# Every program of the package is on the search path and has its manual page.
for program in $programs; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || { echo "$program is not installed" >&2 && exit 1; }
  echo "/usr/bin/$program: $(man -w "$program")"
done
# The installed programs on a scratch copy of the installed samples, as a
# user would run them, then the installed README's transcripts.
scratch=$(mktemp -d)
cp "$doc"/examples/* "$scratch"
for program in brellin brel-2; do
  cp "$scratch/history.dat" "$scratch/history-$program.dat"
  echo "\$ $program session.log history-$program.dat | cat -v   # on 2026-12-20"
  # libfaketime as the faketime command preloads it, without its semaphore.
  (cd "$scratch" && LD_PRELOAD='/usr/$LIB/faketime/libfaketime.so.1' FAKETIME='@2026-12-20 12:00:00' \
    "$program" session.log "history-$program.dat" | cat -v)
done
echo "\$ brel-inspect diff history.dat history-brellin.dat | tail -n 2"
status=0
(cd "$scratch" && brel-inspect diff history.dat history-brellin.dat >diff.txt) || status=$?
tail -n 2 "$scratch/diff.txt"
[ "$status" -eq 1 ] || { echo "brel-inspect diff ended with $status, not 1" >&2 && exit 1; }
cmp "$scratch/history-brellin.dat" "$scratch/history-brel-2.dat" ||
  { echo "brellin and brel-2 patched the history differently" >&2 && exit 1; }
rm -rf "$scratch"
tests/readme_test.sh "$doc/README.md" /usr/bin "$doc/examples"

trap - EXIT
dpkg -r "$package"
if command -v brellin >/dev/null || [ -e "$doc" ] || [ -e "$completion" ]; then
  echo "dpkg -r left the package's files behind" >&2
  exit 1
fi
echo "the package installs, runs and is removed"
