#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the installed programs.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for page in brellin.1 brel-2.1 brel-inspect.1; do
  test -f "$prefix/share/man/man1/$page" || { echo "missing manual page $page"; exit 1; }
done
for program in brellin brel-2; do
  status=0
  out=$("$prefix/bin/$program") || status=$?
  [ "$status" -eq 7 ] || { echo "$program ended with $status, not 7"; exit 1; }
  grep -aq 'Usage: Brel' <<<"$out" || { echo "$program printed no usage text"; exit 1; }
done
"$prefix/bin/brel-inspect" --version | grep -q '^brel-inspect ' ||
  { echo "brel-inspect printed no version"; exit 1; }
echo "installed programs run"
