#!/usr/bin/env bash
# Two exactly timed machines of different lineage as rulers of each other:
# KOLVEX.EXE on FreeDOS under QEMU with -icount shift=N,sleep=off and under
# Bochs with cpu: ips=10^9/2^N and clock: sync=none, at 125, 31.25 and
# 7.8125 million instructions a second (N = 3, 5, 7). Six boots side by
# side, two precise runs each; after them each machine's timer interrupt is
# counted on it: gdb steps through QEMU's (tests/freedos/irq0_cost.py),
# Bochs's debugger traces its own (tests/bochs/irq0_cost.py).
#
# On each machine at each rate lines 7 to 12 and 14 are held to the figures
# the code must give there, as scripts/fidelity/qemu_icount.sh holds QEMU's
# (dos_walk.py, icount_exact.py); then the machines to each other
# (exact_agreement.py): lines 7 to 12 within 0.2% at the same rate, line 14
# within 0.2% of the exact rate on both, a quarter of lines 7 to 12 for each
# step of the rate within 1% on both. Prints the tables and each boot's wall
# time; a failure names the line, the machine and the rate.
#
#   scripts/fidelity/bochs_agreement.sh
#
# Needs the DOS build, the FreeDOS boot floppy (FREEDOS_IMG or
# ../shared/freedos/FREEDOS.IMG, see docs/real-dos.md), qemu-system-x86, bochs,
# bochsbios, vgabios, bochs-term, mtools, nodejs, gdb, binutils and python3
# (Debian packages). Takes about 15 s (the Bochs boot at 125 million
# instructions a second the longest).
source "$(dirname "$0")/common.sh"
need_dos
[ -f "$DOS_BUILD/KOLVEX.ELF" ] || { echo "no $DOS_BUILD/KOLVEX.ELF: build the DOS programs first" >&2; exit 2; }
need_tool qemu-system-i386 qemu-system-x86
need_tool bochs bochs
[ -f /usr/share/bochs/BIOS-bochs-latest ] || { echo "Bochs's BIOS is not installed (Debian package bochsbios)" >&2; exit 2; }
[ -f /usr/share/bochs/VGABIOS-lgpl-latest ] || { echo "the VGA BIOS is not installed (Debian package vgabios)" >&2; exit 2; }
ls /usr/lib/x86_64-linux-gnu/bochs/plugins/libbx_term* >/dev/null 2>&1 || [ -n "$(find /usr/lib -path '*bochs/plugins/*term*' 2>/dev/null | head -1)" ] ||
  { echo "Bochs's text display is not installed (Debian package bochs-term)" >&2; exit 2; }
need_tool mcopy mtools
need_tool node nodejs
need_tool gdb gdb
need_tool objdump binutils
need_tool python3 python3
here=$(cd "$(dirname "$0")" && pwd)
tests=$fidelity_root/tests
source "$tests/freedos/kolvex_boots.sh"
[ -f "$(freedos_floppy)" ] || { echo "no FreeDOS boot floppy at $(freedos_floppy) (set FREEDOS_IMG, see docs/real-dos.md)" >&2; exit 2; }
source "$fidelity_root/scripts/pc_constant.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shifts=(3 5 7)
declare -A ips=([3]=125000000 [5]=31250000 [7]=7812500)

# One boot, its wall time in DIR/WALL.
timed_boot() {
  local dir=$1 begin
  shift
  mkdir -p "$dir"
  begin=$(date +%s.%N)
  kolvex_boot "$dir" "$@" || return 1
  awk -v b="$begin" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f\n", e - b }' >"$dir/WALL"
}

begin=$(date +%s.%N)
pids=() names=()
for s in "${shifts[@]}"; do
  timed_boot "$work/qemu$s" "$s" "$DOS_BUILD" --gdb "$tests/freedos/irq0_cost.py" "$work/qemu$s/IRQ0.TXT" \
    "P:QEMU icount shift $s, precise" "P:QEMU icount shift $s, precise again" >"$work/qemu$s.log" 2>&1 &
  pids+=($!) names+=("qemu$s")
  timed_boot "$work/bochs$s" "bochs:${ips[$s]}" "$DOS_BUILD" --trace 8 "$work/bochs$s/TRACE.LOG" \
    "P:Bochs ips ${ips[$s]}, precise" "P:Bochs ips ${ips[$s]}, precise again" >"$work/bochs$s.log" 2>&1 &
  pids+=($!) names+=("bochs$s")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { cat "$work/${names[$i]}.log"; fault "the boot ${names[$i]} failed"; }
done
printf 'the six boots took %.1f s side by side\n' "$(awk -v b="$begin" -v e="$(date +%s.%N)" 'BEGIN { printf "%.3f", e - b }')"
[ "$fidelity_failed" -eq 0 ] || finish
walls=()
for s in "${shifts[@]}"; do
  walls+=("QEMU shift $s: $(cat "$work/qemu$s/WALL") s" "Bochs ips ${ips[$s]}: $(cat "$work/bochs$s/WALL") s")
done
echo "each boot's wall time (boot and two precise runs): $(IFS=,; echo "${walls[*]}" | sed 's/,/, /g')"

# Each machine's timer interrupt at each rate: all its samples alike.
args=()
for s in "${shifts[@]}"; do
  python3 "$tests/bochs/irq0_cost.py" "$work/bochs$s/TRACE.LOG" >"$work/bochs$s/IRQ0.TXT" ||
    { cat "$work/bochs$s/IRQ0.TXT"; fault "Bochs ips ${ips[$s]}: no timer interrupt in the trace"; continue; }
  for m in qemu bochs; do
    at="QEMU icount shift $s"
    [ $m = bochs ] && at="Bochs ips ${ips[$s]}"
    samples=$(irq0_samples "$work/$m$s/IRQ0.TXT")
    echo "$at: $(grep '^IRQ0 handler' "$work/$m$s/IRQ0.TXT"), $(grep -c '^IRQ0 [0-9]' "$work/$m$s/IRQ0.TXT") ticks:" \
      "$(echo $samples) instructions"
    [ "$(wc -w <<<"$samples")" -eq 1 ] || { grep '^IRQ0' "$work/$m$s/IRQ0.TXT"; fault "$at: the timer interrupt did not cost one number of instructions"; continue; }
    args+=("$m:$s:$samples:$work/$m$s/KOLVEX.RPT")
  done
done
[ "$fidelity_failed" -eq 0 ] || finish

timed_moves_walk "$work"
echo
python3 "$here/exact_agreement.py" "$work/walk.txt" "$(pc_constant TimerCountsPerTick)" "$edge_zone" "${args[@]}" >"$work/table.txt" ||
  fidelity_failed=1
grep -v '^FARTHEST_\|^AGREEMENT \|^MIPS_\|^HANDLERS ' "$work/table.txt"
if [ "$fidelity_failed" -eq 0 ]; then
  figure "Bochs ips, line 14 at 125, 31.25, 7.8125 million (MIpS)" "$(sed -n 's/^MIPS_BOCHS //p' "$work/table.txt")" "scripts/fidelity/bochs_agreement.sh"
  figure "Bochs ips, lines 7-12 and 14, measured over expected" "farthest from 1: $(sed -n 's/^FARTHEST_BOCHS //p' "$work/table.txt")" "scripts/fidelity/bochs_agreement.sh"
  figure "Bochs over QEMU at the same rate, lines 7-12" "farthest from 1: $(sed -n 's/^AGREEMENT //p' "$work/table.txt")" "scripts/fidelity/bochs_agreement.sh"
  figure "Timer interrupt, instructions a tick" "$(sed -n 's/^HANDLERS //p' "$work/table.txt" | tr -d '[]')" "scripts/fidelity/bochs_agreement.sh"
  figure "Boot and two precise runs, wall time" "$(IFS=,; echo "${walls[*]}" | sed 's/,/, /g')" "scripts/fidelity/bochs_agreement.sh"
fi
finish
