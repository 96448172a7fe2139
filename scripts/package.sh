#!/usr/bin/env bash
# Builds the Debian package in build-deb/ with CPack.
#   scripts/package.sh           build it
#   scripts/package.sh --check   build it, install it with dpkg -i, run the
#                                installed README's transcripts with the
#                                installed programs on a scratch copy of the
#                                installed samples, and remove it (as root)
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
case ${1:-} in
  --check) check=true ;;
  "") ;;
  *) echo "usage: scripts/package.sh [--check]" >&2 && exit 2 ;;
esac
package=brel
if $check && dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
  echo "the package $package is installed already; remove it first (dpkg -r $package)" >&2
  exit 1
fi

# dpkg-shlibdeps works out the dependencies; CPack finds the binaries with file.
scripts/setup.sh dpkg-dev file
rm -rf build-deb/_CPack_Packages build-deb/*.deb
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREL_TESTS=OFF >/dev/null
cmake --build build-deb >/dev/null
(cd build-deb && cpack -G DEB >cpack.log 2>&1) || { cat build-deb/cpack.log >&2 && exit 1; }
deb=$(echo build-deb/"$package"_*.deb)
[ -f "$deb" ] || { echo "cpack made no package" >&2 && exit 1; }
echo "$deb"
dpkg-deb --field "$deb" Package Version Architecture Depends
if ! $check; then
  exit 0
fi

# The dependencies come from dpkg-shlibdeps: the C and C++ libraries.
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libstdc++6; do
  grep -q "$library" <<<"$depends" || { echo "Depends lacks $library: $depends" >&2 && exit 1; }
done
dpkg-deb --contents "$deb"

dpkg -i "$deb"
trap 'dpkg -r "$package" >/dev/null' EXIT
doc=/usr/share/doc/$package
# Every program of the package is on the search path and has its manual page.
programs=$(dpkg -L "$package" | sed -n 's|^/usr/bin/||p')
for program in $programs; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || { echo "$program is not installed" >&2 && exit 1; }
  echo "/usr/bin/$program: $(man -w "$program")"
done
for program in brellin brel-2; do
  grep -qx "$program" <<<"$programs" || { echo "the package lacks $program" >&2 && exit 1; }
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
if command -v brellin >/dev/null || [ -e "$doc" ]; then
  echo "dpkg -r left the package's files behind" >&2
  exit 1
fi
echo "the package installs, runs and is removed"
