#!/usr/bin/env bash
# The same KOLVEX.EXE in DOSBox at two fixed speeds: DOSBox runs about one
# instruction per cycle, so the figures of work done by the processor scale
# with the cycle setting, and the instruction rate reads the setting itself
# (N cycles a millisecond = N/1000 MIpS). Prints both runs' 14 figures side
# by side with their ratio, and for each timed line the whole ticks behind
# its figures and whether the two runs' times, within those ticks, can be in
# the ratio of the settings. Fails when the instruction rate does not scale
# by the ratio of the settings within 5% or does not read the setting within
# 5%, or when the memory and video lines (7-11) cannot be in that ratio. The
# disk lines also wait on DOSBox's host file I/O, which the cycle setting
# does not slow: they are shown, not judged. Then the same two speeds with
# KOLVEX=PRECISE: the precise figures side by side, where lines 7 to 11 must
# scale by the ratio of the settings within 3%.
#
#   scripts/fidelity/dosbox_cycles.sh [SLOW FAST]     (default 3000 30000)
#
# What a user repeats by hand, in DOSBox 0.74-3 on the reference machine
# (tools/report/references/dosbox_machine.conf) with KOLVEX.EXE in the
# current folder:
#   dosbox -conf tools/report/references/dosbox_machine.conf \
#     -c "config -set cpu cycles=fixed 3000" -c "mount c ." -c "c:" -c "ver set 6 22"
#   C:\> KOLVEX.EXE          (type a title, Enter, then a key at the end)
# and again with 30000; Kolvex.Rpt then holds both records.
source "$(dirname "$0")/common.sh"
slow=${1:-3000}
fast=${2:-30000}
need_dos
need_tool dosbox dosbox

source "$fidelity_root/tests/dos/dosbox_drive.sh"
new_drive
cp "$DOS_BUILD/KOLVEX.EXE" "$drive/"
# One DOSBox session: the two speeds by ticks, then both with KOLVEX=PRECISE.
ticks=() precise=()
for n in "$slow" "$fast"; do
  title_keys "K$n.TXT" "DOSBox cycles=fixed $n"
  title_keys "P$n.TXT" "DOSBox cycles=fixed $n precise"
  ticks+=("$(cycles_line "$n")" "KOLVEX.EXE < K$n.TXT")
  precise+=("$(cycles_line "$n")" "KOLVEX.EXE < P$n.TXT")
done
write_batch "${ticks[@]}" 'SET KOLVEX=PRECISE' "${precise[@]}" EXIT

begin=$(date +%s.%N)
reported=0
dosbox_report 280 || reported=$?
end=$(date +%s.%N)
printf 'DOSBox ran all four in %.1f s\n' "$(awk -v begin="$begin" -v end="$end" 'BEGIN { printf "%.3f", end - begin }')"
[ "$reported" -eq 0 ] || { fault "the DOSBox session failed (status $reported)"; finish; }

python3 - "$drive/KOLVEX.RPT" "$slow" "$fast" "$(dirname "$0")" >"$work/table" <<'PY' || fidelity_failed=1
import sys
sys.path.insert(0, sys.argv[4])
from report_figures import NAMES as names, NUMERATORS as numerators, records, figures

slow, fast = int(sys.argv[2]), int(sys.argv[3])
runs = [(title, figures(rows)) for title, rows in records(open(sys.argv[1], "rb").read())]
if len(runs) != 4:
    print(f"FAULT: {len(runs)} records in KOLVEX.RPT, 4 expected")
    sys.exit(1)
a, b = runs[0][1], runs[1][1]
pa, pb = runs[2][1], runs[3][1]
want = fast / slow
# A timed line shows its numerator over whole ticks; from the figure back to
# its ticks, and whether true times within those ticks can be in the ratio
# of the settings (the time of a run lies above ticks - 1 and at most ticks).
bad_moves = []
rows = []  # the figures' table of all.sh
print(f"| line | figure | cycles {slow} | cycles {fast} | ratio | ticks | within a tick of x{want:g} |")
print("|---|---|---:|---:|---:|---:|---|")
for i in range(14):
    ratio = b[i] / a[i] if a[i] else float("inf")
    unit = "" if i == 13 else " kB/s"
    ticks, fits = "", ""
    if i < 13 and a[i] and b[i]:
        ts, tf = round(numerators[i] / a[i]), round(numerators[i] / b[i])
        ticks = f"{ts} / {tf}"
        if i in (2, 5, 11, 12):
            fits = "composite"
        else:
            lo, hi = (ts - 1) / tf, ts / max(tf - 1, 1e-9)
            fits = "yes" if lo < want < hi else f"no ({lo:.1f} to {hi:.1f})"
            if i < 6:
                fits += ", disk"
            elif not lo < want < hi:
                bad_moves.append(i + 1)
    print(f"| {i + 1} | {names[i]} | {a[i]:g}{unit} | {b[i]:g}{unit} | {ratio:.2f} | {ticks} | {fits} |")
    rows.append(f"ROW\tDOSBox, cycles {slow} / {fast}: line {i + 1}, {names[i]}\t{a[i]:g} / {b[i]:g}{unit}, "
                f"ratio {ratio:.2f}" + (f", ticks {ticks} ({fits})" if ticks else ""))
ok = True
if bad_moves:
    print(f"FAULT: the moves of lines {bad_moves} do not scale with the cycle setting")
    ok = False
ratio = b[13] / a[13]
if abs(ratio / want - 1) > 0.05:
    print(f"FAULT: the instruction rate scales by {ratio:.3f}, the settings by {want:g}")
    ok = False
for cycles, mips in ((slow, a[13]), (fast, b[13])):
    if abs(mips / (cycles / 1000) - 1) > 0.05:
        print(f"FAULT: at {cycles} cycles the instruction rate reads {mips} MIpS, {cycles / 1000:g} expected")
        ok = False
print()
print(f"KOLVEX=PRECISE: figures over counts of the timer (1/1193182 s)")
print()
print(f"| line | figure | cycles {slow} | cycles {fast} | ratio |")
print("|---|---|---:|---:|---:|")
precise = []
for i in range(13):
    r = pb[i] / pa[i] if pa[i] else float("inf")
    print(f"| {i + 1} | {names[i]} | {pa[i]:g} kB/s | {pb[i]:g} kB/s | {r:.3f} |")
    if 6 <= i <= 10:
        precise.append(f"{r:.3f}")
        if abs(r / want - 1) > 0.03:
            print(f"FAULT: precise line {i + 1} scales by {r:.3f}, the settings by {want:g}")
            ok = False
print("\n".join(rows))
print(f"PRECISE {' '.join(precise)}")
print(f"RATIO {ratio:.3f} {a[13]} {b[13]}")
sys.exit(0 if ok else 1)
PY
grep -v '^RATIO\|^PRECISE\|^ROW' "$work/table"
while IFS=$'\t' read -r _ name value; do
  figure "$name" "$value" "scripts/fidelity/dosbox_cycles.sh"
done < <(grep '^ROW' "$work/table")
read -r _ ratio mips_slow mips_fast < <(grep '^RATIO' "$work/table" || echo "RATIO - - -")
figure "DOSBox instruction rate, cycles $slow vs $fast" "$mips_slow vs $mips_fast MIpS, ratio $ratio" "scripts/fidelity/dosbox_cycles.sh"
read -r _ precise < <(grep '^PRECISE' "$work/table" || echo "PRECISE -")
figure "DOSBox precise figures, lines 7-11, cycles $slow vs $fast" "ratios $precise" "scripts/fidelity/dosbox_cycles.sh"
finish
