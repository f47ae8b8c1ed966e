#!/usr/bin/env bash
# Sets up, builds every target and runs all the tests: the unit and program
# tests, the end-to-end tests in tmux panes, in DOSBox and of the web page in
# Chromium, the same suite under AddressSanitizer and UBSan, and a short run
# of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset host >/dev/null
cmake --build --preset host
cmake --preset dos >/dev/null
cmake --build --preset dos
# The web page in build/web, from the DOS build's KOLVEX.EXE.
cmake --preset wasm >/dev/null
cmake --build --preset wasm
# Unit and program tests side by side; the end-to-end tests, which wait on
# real terminals and DOSBox, one or two at a time so load cannot stretch them.
ctest --preset host -LE 'host|e2e|dos'
ctest --preset host -L 'host|e2e|dos' -j2
scripts/sanitize.sh
scripts/fuzz.sh
