#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine, and any
# further Debian packages named as arguments.
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev faketime util-linux libcli11-dev
  nlohmann-json3-dev groff-base man-db "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
