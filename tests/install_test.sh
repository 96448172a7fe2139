#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the installed programs.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
# Every program installed has its manual page.
for program in "$prefix"/bin/*; do
  page=$(basename "$program").1.gz
  test -f "$prefix/share/man/man1/$page" || { echo "missing manual page $page"; exit 1; }
done
for program in brellin brel-2; do
  status=0
  out=$("$prefix/bin/$program") || status=$?
  [ "$status" -eq 7 ] || { echo "$program ended with $status, not 7"; exit 1; }
  grep -aq 'Usage: Brel' <<<"$out" || { echo "$program printed no usage text"; exit 1; }
done
for file in share/doc/brel/copyright share/doc/brel/changelog.gz; do
  test -f "$prefix/$file" || { echo "missing $file"; exit 1; }
done
# brel-inspect, where it was built (-DBREL_INSPECT=ON), with its completion.
if [ -e "$prefix/bin/brel-inspect" ]; then
  "$prefix/bin/brel-inspect" --version | grep -q '^brel-inspect ' ||
    { echo "brel-inspect printed no version"; exit 1; }
  test -f "$prefix/share/bash-completion/completions/brel-inspect" ||
    { echo "missing the bash completion of brel-inspect"; exit 1; }
fi
echo "installed programs run"
