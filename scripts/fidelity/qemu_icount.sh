#!/usr/bin/env bash
# KOLVEX.EXE on a machine whose speed is known exactly: FreeDOS under QEMU
# with -icount shift=N,sleep=off, which executes one instruction every 2^N ns
# of the machine's own time (shift 3, 5, 7: 125, 31.25 and 7.8125 million a
# second) and runs its timer chip on that time. Three boots side by side,
# one a shift, each with two precise runs (KOLVEX=PRECISE); after them gdb
# steps through the machine's timer interrupt (tests/freedos/irq0_cost.py)
# to count the instructions it costs.
#
# What the runs must read comes from the code: dos_walk.py walks KOLVEX.ELF
# from each move's start edge to the two latches of timer channel 0 around
# it, and icount_exact.py turns those instructions, with the interrupts of
# the ticks they run across, into figures. Prints expected, measured and
# their ratio for lines 7 to 12 and 14 at each shift, and the instructions
# the machine spent beyond the expected ones. Fails when line 14 is not
# within 0.2% of the exact rate, a step of the shift does not divide lines 7
# to 12 by 4 within 1%, the two runs at a shift differ by more than one unit
# of the last digit (or one count of the timer a move, where a count is worth
# more), or a figure is not within 0.1% of the expected one.
#
#   scripts/fidelity/qemu_icount.sh
#
# Needs the DOS build, the FreeDOS boot floppy (FREEDOS_IMG or
# ../shared/freedos/FREEDOS.IMG, see docs/real-dos.md; REAL_DOS_FLOPPY boots
# another DOS, as the MS-DOS 4.00 case does), qemu-system-x86, mtools,
# nodejs, gdb, binutils and python3 (Debian packages). Takes about 15 s.
source "$(dirname "$0")/common.sh"
need_dos
[ -f "$DOS_BUILD/KOLVEX.ELF" ] || { echo "no $DOS_BUILD/KOLVEX.ELF: build the DOS programs first" >&2; exit 2; }
need_tool qemu-system-i386 qemu-system-x86
need_tool mcopy mtools
need_tool node nodejs
need_tool gdb gdb
need_tool objdump binutils
need_tool python3 python3
here=$(cd "$(dirname "$0")" && pwd)
freedos=$fidelity_root/tests/freedos
source "$freedos/kolvex_boots.sh"
[ -f "$(boot_floppy)" ] || { echo "no boot floppy at $(boot_floppy) (set FREEDOS_IMG, see docs/real-dos.md)" >&2; exit 2; }
source "$fidelity_root/scripts/pc_constant.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shifts=(3 5 7)

begin=$(date +%s.%N)
pids=()
for s in "${shifts[@]}"; do
  kolvex_boot "$work/s$s" "$s" "$DOS_BUILD" --gdb "$freedos/irq0_cost.py" "$work/s$s/IRQ0.TXT" \
    "P:QEMU icount shift $s, precise" "P:QEMU icount shift $s, precise again" >"$work/s$s.log" 2>&1 &
  pids+=($!)
done
for i in "${!shifts[@]}"; do
  wait "${pids[$i]}" || { cat "$work/s${shifts[$i]}.log"; fault "the boot at icount shift ${shifts[$i]} failed"; }
done
printf 'the three boots took %.1f s\n' "$(awk -v begin="$begin" -v end="$(date +%s.%N)" 'BEGIN { printf "%.3f", end - begin }')"
[ "$fidelity_failed" -eq 0 ] || finish

# The timer interrupt's instructions at each shift: gdb's samples, all alike.
args=()
for s in "${shifts[@]}"; do
  samples=$(irq0_samples "$work/s$s/IRQ0.TXT")
  ports=$(sed -n 's/^IRQ0 [0-9][0-9]* ports \([0-9][0-9]*\)$/\1/p' "$work/s$s/IRQ0.TXT" | sort -u)
  echo "icount shift $s: $(grep '^IRQ0 handler' "$work/s$s/IRQ0.TXT"), $(grep -c '^IRQ0 [0-9]' "$work/s$s/IRQ0.TXT") ticks stepped:" \
    "$(echo $samples) instructions, $(echo $ports) of them port instructions"
  [ "$(wc -w <<<"$samples")" -eq 1 ] || { cat "$work/s$s/IRQ0.TXT"; fault "icount shift $s: the timer interrupt did not cost one number of instructions"; continue; }
  args+=("$s:$samples:$work/s$s/KOLVEX.RPT")
done
[ "$fidelity_failed" -eq 0 ] || finish

timed_moves_walk "$work"
echo "instructions from each move's start edge to its first latch (before) and between its latches (interval):"
sed 's/^/  /' "$work/walk.txt"
echo
python3 "$here/icount_exact.py" "$work/walk.txt" "$(pc_constant TimerCountsPerTick)" "$edge_zone" "${args[@]}" >"$work/table.txt" ||
  fidelity_failed=1
grep -v '^FARTHEST\|^MIPS\|^ROW' "$work/table.txt"
if [ "$fidelity_failed" -eq 0 ]; then
  while IFS=$'\t' read -r _ name value; do
    figure "$name" "$value" "scripts/fidelity/qemu_icount.sh"
  done < <(grep '^ROW' "$work/table.txt")
  figure "QEMU icount, line 14 at shifts 3, 5, 7 (MIpS)" "$(sed -n 's/^MIPS //p' "$work/table.txt")" "scripts/fidelity/qemu_icount.sh"
  figure "QEMU icount, lines 7-12 and 14, measured over expected" "farthest from 1: $(sed -n 's/^FARTHEST //p' "$work/table.txt")" "scripts/fidelity/qemu_icount.sh"
fi
finish
