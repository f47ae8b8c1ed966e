#!/usr/bin/env bash
# Makes the reference records that kolvex-report --references shows beside a
# user's runs: the same KOLVEX.EXE in DOSBox 0.74-3 at fixed 3000, 10000 and
# 30000 cycles, one record each, titled "DOSBox 0.74-3, cycles fixed N", in
# one DOSBox session. Writes tools/report/references/DOSBOX.RPT (or FILE), then
# prints the records through kolvex-report when the host build has it.
#
#   scripts/make_references.sh [FILE]
#
# Needs the DOS build (cmake --preset dos && cmake --build --preset dos) and
# DOSBox 0.74-3 (Debian package dosbox). The disk figures depend on the host's
# file system under DOSBox, the others on the cycle setting alone. Then the
# precise records beside them (scripts/make_precise_references.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/tools/report/references/DOSBOX.RPT}
exe=$root/build/dos/KOLVEX.EXE
[ -f "$exe" ] || { echo "no $exe: cmake --preset dos && cmake --build --preset dos" >&2; exit 2; }
command -v dosbox >/dev/null || { echo "dosbox is not installed (Debian package dosbox)" >&2; exit 2; }
dosbox -version 2>&1 | grep -q '0\.74-3' || echo "warning: not DOSBox 0.74-3: $(dosbox -version 2>&1 | head -1)" >&2

source "$root/tests/dos/dosbox_drive.sh"
new_drive
cp "$exe" "$drive/KOLVEX.EXE"
runs=()
for n in 3000 10000 30000; do
  title_keys "K$n.TXT" "DOSBox 0.74-3, cycles fixed $n"
  runs+=("$(cycles_line "$n")" "KOLVEX.EXE < K$n.TXT")
done
write_batch "${runs[@]}" EXIT
dosbox_report 280
size=$(stat -c %s "$drive/KOLVEX.RPT")
mkdir -p "$(dirname "$out")"
cp "$drive/KOLVEX.RPT" "$out"
echo "wrote $out ($size bytes)"
report=$root/build/host/kolvex-report
if [ -x "$report" ]; then "$report" --wide "$out"; fi
"$root/scripts/make_precise_references.sh" "$(dirname "$out")/DOSBOX_PRECISE.RPT"
