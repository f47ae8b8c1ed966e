#!/usr/bin/env bash
# Sets up, builds and runs Kolvex in this terminal. Arguments go to Kolvex as
# its command tail (for example: scripts/run.sh d).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset host >/dev/null
cmake --build --preset host --target kolvex >/dev/null
exec build/host/kolvex "$@"
