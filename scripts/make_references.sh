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
# file system under DOSBox, the others on the cycle setting alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/tools/report/references/DOSBOX.RPT}
exe=$root/build/dos/KOLVEX.EXE
[ -f "$exe" ] || { echo "no $exe: cmake --preset dos && cmake --build --preset dos" >&2; exit 2; }
command -v dosbox >/dev/null || { echo "dosbox is not installed (Debian package dosbox)" >&2; exit 2; }
dosbox -version 2>&1 | grep -q '0\.74-3' || echo "warning: not DOSBox 0.74-3: $(dosbox -version 2>&1 | head -1)" >&2

work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
drive=$work/c
mkdir "$drive"
cp "$exe" "$drive/KOLVEX.EXE"
cycles=(3000 10000 30000)
# The keys of each run: the title, Enter, and one key for the closing prompt.
for n in "${cycles[@]}"; do printf 'DOSBox 0.74-3, cycles fixed %s\r ' "$n" >"$drive/K$n.TXT"; done
{
  printf '@ECHO OFF\r\n'
  for n in "${cycles[@]}"; do
    printf 'CONFIG -set "cpu cycles=fixed %s"\r\n' "$n"
    printf 'KOLVEX.EXE < K%s.TXT\r\n' "$n"
  done
  printf 'EXIT\r\n'
} >"$drive/RUN.BAT"

"$root/tests/dos/run_dosbox.sh" -t 280 "$drive"
[ -f "$drive/KOLVEX.RPT" ] || { echo "DOSBox wrote no KOLVEX.RPT" >&2; exit 1; }
size=$(stat -c %s "$drive/KOLVEX.RPT")
mkdir -p "$(dirname "$out")"
cp "$drive/KOLVEX.RPT" "$out"
echo "wrote $out ($size bytes)"
report=$root/build/host/kolvex-report
if [ -x "$report" ]; then "$report" --wide "$out"; fi
