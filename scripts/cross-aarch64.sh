#!/usr/bin/env bash
# Cross-builds both programs and every test for aarch64 and runs them under
# qemu-aarch64: the unit tests, the fault-injection runs and the whole-program
# tests, the programs started under the emulator. A date a test sets with the
# preloaded libfaketime (a library of this host) is faked in the emulator,
# which reads the clock for the emulated program; the emulated program's own
# loader does not see the preload (-U LD_PRELOAD), which it could not load.
# Not run there, since the emulated programs cannot be reached by them:
#   - the tests that start the programs themselves rather than through the
#     harness (Kill), or from a script (install, readme, run_samples,
#     completion, inspect_help_width, timeline_browser);
#   - the address-space limit of HostSafety, which the emulator's own
#     mappings use up before the program runs.
#   - the split log pass's scans of 4 GiB sparse logs, which take more than a
#     minute under the emulator (the same code's other cases run).
# Build trees go to build-aarch64/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh g++-aarch64-linux-gnu qemu-user
root=$PWD/build-aarch64
sysroot=/usr/aarch64-linux-gnu
cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64
  -DCMAKE_C_COMPILER=aarch64-linux-gnu-gcc -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++
  "-DCMAKE_CROSSCOMPILING_EMULATOR=qemu-aarch64;-L;$sysroot;-U;LD_PRELOAD")

# GoogleTest for aarch64, from the sources that libgtest-dev installs.
cmake -S /usr/src/googletest -B "$root/googletest" "${cross[@]}" -DCMAKE_INSTALL_PREFIX="$root/gtest" \
  -DINSTALL_GTEST=ON >/dev/null
cmake --build "$root/googletest"
cmake --install "$root/googletest" >/dev/null

cmake -S . -B "$root/brel" "${cross[@]}" -DCMAKE_PREFIX_PATH="$root/gtest" \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build "$root/brel"
ctest --test-dir "$root/brel" --output-on-failure -j "$(nproc)" \
  -E '^Kill\.|^(install|readme|run_samples|completion|inspect_help_width|timeline_browser)$|^HostSafety\.AnAllocationFailure|\.LogRegions\.OffsetsNear4GiB'
