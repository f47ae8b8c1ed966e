#!/usr/bin/env bash
# Makes the reference records that kolvex-report --references shows beside a
# user's runs, then prints them through kolvex-report when the host build has
# it:
#  - the same KOLVEX.EXE in DOSBox 0.74-3 at fixed 3000, 10000 and 30000
#    cycles, one record each, titled "DOSBox 0.74-3, cycles fixed N", in one
#    DOSBox session: tools/report/references/DOSBOX.RPT (or FILE), then the
#    same three with SET KOLVEX=PRECISE beside it, DOSBOX_PRECISE.RPT
#    (scripts/make_precise_references.sh);
#  - KOLVEX.EXE on FreeDOS under QEMU at icount shift 7, 5 and 3, which run
#    exactly 7.8125, 31.25 and 125 million instructions a second, a default
#    and a precise run each (SET KOLVEX=PRECISE), three boots side by side:
#    tools/report/references/QEMU.RPT (or QEMU_FILE);
#  - the same on FreeDOS under Bochs at ips 7812500, 31250000 and 125000000,
#    each boot made twice and the two alike byte for byte:
#    tools/report/references/BOCHS.RPT (or BOCHS_FILE;
#    scripts/make_bochs_references.sh).
#
#   scripts/make_references.sh [FILE [QEMU_FILE [BOCHS_FILE]]]
#
# Needs the DOS build (cmake --preset dos && cmake --build --preset dos),
# DOSBox 0.74-3 (Debian package dosbox), and for the QEMU records the FreeDOS
# boot floppy (FREEDOS_IMG, see docs/real-dos.md), qemu-system-x86, mtools and
# nodejs, and for Bochs's bochs, bochsbios, vgabios, bochs-term and python3.
# The disk figures depend on the host's file system under DOSBox and
# vary by a few percent from boot to boot under QEMU, the others on the cycle
# setting or the shift alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/tools/report/references/DOSBOX.RPT}
exe=$root/build/dos/KOLVEX.EXE
[ -f "$exe" ] || { echo "no $exe: cmake --preset dos && cmake --build --preset dos" >&2; exit 2; }
command -v dosbox >/dev/null || { echo "dosbox is not installed (Debian package dosbox)" >&2; exit 2; }
dosbox -version 2>&1 | grep -q '0\.74-3' || echo "warning: not DOSBox 0.74-3: $(dosbox -version 2>&1 | head -1)" >&2

source "$root/tests/dos/dosbox_drive.sh"
reference_records "$exe" "$out" ""
"$root/scripts/make_precise_references.sh" "$(dirname "$out")/DOSBOX_PRECISE.RPT"

# ---- QEMU: FreeDOS at a fixed instruction rate -----------------------------
# Each boot's records are titled with the machine and its setting; the file
# holds them slowest first, as DOSBOX.RPT does, the default run before the
# precise one.
qemu_out=${2:-$root/tools/report/references/QEMU.RPT}
(
  source "$root/tests/freedos/kolvex_boots.sh"
  [ -f "$(freedos_floppy)" ] || { echo "no FreeDOS boot floppy at $(freedos_floppy) (set FREEDOS_IMG, see docs/real-dos.md)" >&2; exit 2; }
  command -v qemu-system-i386 >/dev/null || { echo "qemu-system-i386 is not installed (Debian package qemu-system-x86)" >&2; exit 2; }
  boots=$(mktemp -d)
  trap 'rm -rf "$boots"' EXIT
  version=$(qemu-system-i386 --version | sed -nE '1s/^QEMU emulator version ([0-9]+\.[0-9]+).*/\1/p')
  declare -A rate=([7]=7.8125 [5]=31.25 [3]=125)
  pids=()
  for s in 7 5 3; do
    machine="QEMU $version, FreeDOS, icount shift $s: ${rate[$s]} MIpS exactly"
    kolvex_boot "$boots/$s" "$s" "$root/build/dos" --rtc "$(date +%Y-%m-%dT%H:%M:%S)" \
      "D:$machine" "P:$machine, precise" &
    pids+=($!)
  done
  # Every boot is waited for before any failure ends the subshell: its exit
  # removes $boots, where the others would still be writing.
  failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  [ "$failed" -eq 0 ] || { echo "a FreeDOS boot failed: $qemu_out is not written" >&2; exit 1; }
  mkdir -p "$(dirname "$qemu_out")"
  cat "$boots/7/KOLVEX.RPT" "$boots/5/KOLVEX.RPT" "$boots/3/KOLVEX.RPT" >"$qemu_out"
  echo "wrote $qemu_out ($(stat -c %s "$qemu_out") bytes)"
)

# ---- Bochs: the same rates on a machine of another lineage ------------------
bochs_out=${3:-$root/tools/report/references/BOCHS.RPT}
"$root/scripts/make_bochs_references.sh" "$bochs_out"

report=$root/build/host/kolvex-report
if [ -x "$report" ]; then "$report" --wide "$out" "$(dirname "$out")/DOSBOX_PRECISE.RPT" "$qemu_out" "$bochs_out"; fi
