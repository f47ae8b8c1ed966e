#!/usr/bin/env bash
# Makes Bochs's reference records: KOLVEX.EXE on FreeDOS under Bochs at
# cpu: ips=7812500, 31250000 and 125000000 (clock: sync=none), which run
# exactly 7.8125, 31.25 and 125 million instructions a second of the
# machine's own time, the rates of QEMU's icount shifts 7, 5 and 3: a
# default and a precise run each (SET KOLVEX=PRECISE), titled "Bochs V,
# FreeDOS, ips N: R MIpS exactly" and ", precise", slowest first. Bochs is
# repeatable: every boot is made twice side by side with the same clock and
# the two must give the same records byte for byte, or nothing is written.
# Writes tools/report/references/BOCHS.RPT (or FILE); scripts/make_references.sh
# calls it after QEMU's.
#
#   scripts/make_bochs_references.sh [FILE]
#
# The machine's clock starts at the time of the run, or at SOURCE_DATE_EPOCH
# when it is set (then the same KOLVEX.EXE gives the same file again). Needs
# the DOS build (cmake --preset dos && cmake --build --preset dos), the
# FreeDOS boot floppy (FREEDOS_IMG, see docs/real-dos.md), bochs, bochsbios,
# vgabios, bochs-term, mtools, nodejs and python3 (Debian packages).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/tools/report/references/BOCHS.RPT}
[ -f "$root/build/dos/KOLVEX.EXE" ] || { echo "no build/dos/KOLVEX.EXE: cmake --preset dos && cmake --build --preset dos" >&2; exit 2; }
source "$root/tests/freedos/kolvex_boots.sh"
[ -f "$(freedos_floppy)" ] || { echo "no FreeDOS boot floppy at $(freedos_floppy) (set FREEDOS_IMG, see docs/real-dos.md)" >&2; exit 2; }
command -v bochs >/dev/null || { echo "bochs is not installed (Debian packages bochs bochsbios vgabios bochs-term)" >&2; exit 2; }
version=$(bochs --help 2>&1 | sed -nE 's/.*Bochs x86 Emulator ([0-9]+\.[0-9]+).*/\1/p' | head -1)
[ -n "$version" ] || { echo "bochs --help names no version" >&2; exit 2; }
clock=$(date -u ${SOURCE_DATE_EPOCH:+-d "@$SOURCE_DATE_EPOCH"} +%Y-%m-%dT%H:%M:%S)

boots=$(mktemp -d)
trap 'rm -rf "$boots"' EXIT
declare -A rate=([7812500]=7.8125 [31250000]=31.25 [125000000]=125)
order=(7812500 31250000 125000000)
pids=()
for ips in "${order[@]}"; do
  machine="Bochs $version, FreeDOS, ips $ips: ${rate[$ips]} MIpS exactly"
  for copy in a b; do
    kolvex_boot "$boots/$ips$copy" "bochs:$ips" "$root/build/dos" --rtc "$clock" \
      "D:$machine" "P:$machine, precise" &
    pids+=($!)
  done
done
# Every boot is waited for before any failure ends the script: its exit
# removes $boots, where the others would still be writing.
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ "$failed" -eq 0 ] || { echo "a Bochs boot failed: $out is not written" >&2; exit 1; }
for ips in "${order[@]}"; do
  cmp -s "$boots/${ips}a/KOLVEX.RPT" "$boots/${ips}b/KOLVEX.RPT" ||
    { echo "two boots at ips $ips with the same clock gave different records: $out is not written" >&2; exit 1; }
done
mkdir -p "$(dirname "$out")"
cat "$boots/7812500a/KOLVEX.RPT" "$boots/31250000a/KOLVEX.RPT" "$boots/125000000a/KOLVEX.RPT" >"$out"
echo "wrote $out ($(stat -c %s "$out") bytes; each boot made twice, the same byte for byte; clock $clock)"
