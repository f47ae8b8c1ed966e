#!/usr/bin/env bash
# Makes the precise reference records beside the tick ones: the same
# KOLVEX.EXE in DOSBox 0.74-3 at fixed 3000, 10000 and 30000 cycles with SET
# KOLVEX=PRECISE, one record each, titled "DOSBox 0.74-3, cycles fixed N,
# precise", in one DOSBox session of their own. Writes
# tools/report/references/DOSBOX_PRECISE.RPT (or FILE).
#
#   scripts/make_precise_references.sh [FILE]
#
# Needs the DOS build and DOSBox 0.74-3, as scripts/make_references.sh does,
# which calls this script after making the tick records.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/tools/report/references/DOSBOX_PRECISE.RPT}
exe=$root/build/dos/KOLVEX.EXE
[ -f "$exe" ] || { echo "no $exe: cmake --preset dos && cmake --build --preset dos" >&2; exit 2; }
command -v dosbox >/dev/null || { echo "dosbox is not installed (Debian package dosbox)" >&2; exit 2; }

source "$root/tests/dos/dosbox_drive.sh"
reference_records "$exe" "$out" ", precise" 'SET KOLVEX=PRECISE'
