#!/usr/bin/env bash
# Sets up, builds the three host programs (kolvex, kolsnap, kolvex-report)
# and runs Kolvex in this terminal, in the directory this was called from, so
# that the report lands there. Arguments go to Kolvex (for example:
# scripts/run.sh d).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
here="$PWD"
cd "$root"
scripts/setup.sh run
# Without the test packages the build leaves the tests out; the host preset
# itself says BUILD_TESTING=ON, so the test command's configure (or any plain
# `cmake --preset host`) puts them back.
testing=()
if ! scripts/setup.sh --have-test-packages 2>/dev/null; then
  testing=(-DBUILD_TESTING=OFF)
fi
cmake --preset host "${testing[@]}"
cmake --build --preset host --target kolvex kolsnap kolvex-report
cd "$here"
exec "$root/build/host/kolvex" "$@"
