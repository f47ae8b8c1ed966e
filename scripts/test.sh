#!/usr/bin/env bash
# Sets up, builds every target and runs all the tests: the unit and program
# tests, the end-to-end tests in tmux panes, in DOSBox and DOSBox-X, on
# FreeDOS and MS-DOS 4.00 in QEMU and of the web page in Chromium, the same suite under
# AddressSanitizer and UBSan, and a short run of each fuzz target; ends with
# one line of every suite's counts, skips and failures (their output is kept
# in build/test-logs, a log a suite).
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
# Every suite runs, whatever the one before it gave; the last line sums them
# up, and a suite that failed makes the script fail.
source scripts/test_suites.sh
# Unit and program tests side by side; the end-to-end tests, which wait on
# real terminals, DOSBox, QEMU and Chromium, one or two at a time so load
# cannot stretch them. Each suite counts from its runners' JUnit reports and
# fuzz.sh's table, in build/test-logs/<suite>/ beside its log.
run_suite "unit and program tests" -- suite_ctest --preset host -LE 'host|e2e|dos'
run_suite "end-to-end tests" -- suite_ctest --preset host -L 'host|e2e|dos' -j2
run_suite "sanitizer" -- scripts/sanitize.sh
run_suite "fuzz" -- scripts/fuzz.sh
suite_summary
