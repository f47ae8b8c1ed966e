#!/usr/bin/env bash
# Sets up, builds every target and runs all the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset host >/dev/null
cmake --build --preset host
if [ -f platform/dos/CMakeLists.txt ]; then
  cmake --preset dos >/dev/null
  cmake --build --preset dos
fi
ctest --preset host
