#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine, and any
# further Debian packages named as arguments; sudo is used only by a user who
# is not root.
# With BREL_SETUP_INSTALL=no nothing is installed: the packages missing are
# named on standard error (and added to the file $BREL_SETUP_MISSING, if set)
# and the script ends with status 75, so that its caller can skip what needs
# them (.ci/run does, outside CI).
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev faketime util-linux libcli11-dev
  nlohmann-json3-dev groff-base man-db tzdata "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] && [ "${BREL_SETUP_INSTALL:-yes}" = no ]; then
  echo "scripts/setup.sh: not installed, and not installing (BREL_SETUP_INSTALL=no): ${missing[*]}" >&2
  [ -z "${BREL_SETUP_MISSING:-}" ] || echo "${missing[*]}" >>"$BREL_SETUP_MISSING"
  exit 75
fi
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
