#!/usr/bin/env bash
# Prints the code of each timed test of a DOS Kolvex build as it runs between
# its two tick edges: from the return of the start edge's waitTickEdge to the
# call of the end edge's, with addresses made relative to the test's first
# instruction, so that the listings of two builds can be compared with diff.
# Calls into the work (writeBlock, readBlock, moveNearToFar ...) are listed as
# calls; what they do is the same function in both builds when their own
# code is.
#
#   scripts/timed_path.sh [KOLVEX.ELF]     (default build/dos/KOLVEX.ELF)
#
# Each test ends with a line "test N: I instructions" (N in running order,
# the click's call counted), and the last line sums them.
set -euo pipefail
cd "$(dirname "$0")/.."
elf=${1:-build/dos/KOLVEX.ELF}
[ -f "$elf" ] || { echo "no $elf: build the DOS programs first (cmake --preset dos && cmake --build --preset dos)" >&2; exit 2; }
command -v objdump >/dev/null || { echo "objdump is not installed (Debian package binutils)" >&2; exit 2; }
command -v python3 >/dev/null || { echo "python3 is not installed (Debian package python3)" >&2; exit 2; }

listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
objdump -d -M i8086 --no-show-raw-insn -C "$elf" >"$listing"
python3 scripts/fidelity/dos_walk.py timed-path "$listing"
