#!/usr/bin/env bash
# The precise figures on the host (KOLVEX=PRECISE in the program's DOS
# environment): five pairs of a whole Kolvex run on the host clock and the
# same moves of lines 7 to 11 timed by fidelity_probe with CLOCK_MONOTONIC,
# each after a tick edge and the click as in Kolvex. Every figure of lines 1
# to 13 must be marked '=' and none may be a numerator over whole ticks;
# for lines 7 to 11 the median of Kolvex's five figures must lie within 10%
# of the median of the probe's. The probe's bare figures (the same moves
# straight after, with nothing between) are printed beside them. And one
# move of each line timed by Kolvex's own clock (TickCount and channel 0)
# and CLOCK_MONOTONIC over the same interval must agree within 1%.
#
#   scripts/fidelity/precise.sh [PAIRS]     (default 5)
source "$(dirname "$0")/common.sh"
need_host fidelity_probe
pairs=${1:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$HOST_BUILD/fidelity_probe" precise "$work" "$pairs" >"$work/out.txt" ||
  { cat "$work/out.txt"; fault "fidelity_probe precise failed"; finish; }
python3 - "$work/out.txt" >"$work/table.txt" <<'PY' || fidelity_failed=1
import collections, statistics, sys
kolvex = collections.defaultdict(list)
probe = collections.defaultdict(list)
bare = collections.defaultdict(list)
clock = collections.defaultdict(list)
ok = True
for line in open(sys.argv[1]):
    f = line.split()
    pair, who, n = int(f[1]), f[2], int(f[4])
    if who == "clock":
        counts, monotonic = float(f[6]), float(f[8])
        clock[n].append(counts / monotonic)
        if abs(counts / monotonic - 1) > 0.01:
            print(f"FAULT: pair {pair}, line {n}: Kolvex's clock gave {counts:.6f} s, CLOCK_MONOTONIC {monotonic:.6f} s"); ok = False
    elif who == "kolvex":
        mark, figure, numerator = f[6], int(f[8]), int(f[10])
        kolvex[n].append(figure)
        if mark != "=":
            print(f"FAULT: pair {pair}, line {n}: no '=' mark"); ok = False
        # A figure over whole ticks is numerator div k for some k >= 1.
        whole = any(numerator // k == figure for k in {max(1, numerator // max(figure, 1)), numerator // max(figure, 1) + 1})
        if whole:
            print(f"FAULT: pair {pair}, line {n}: {figure} is {numerator} over whole ticks"); ok = False
    else:
        probe[n].append(float(f[8]))
        bare[n].append(float(f[10]))
print("| line | Kolvex figures (kB/s) | Kolvex median | probe median | ratio | probe bare median | Kolvex's clock / CLOCK_MONOTONIC, same move |")
print("|---|---|---:|---:|---:|---:|---|")
for n in sorted(kolvex):
    if n not in probe:
        continue
    k, p, b = statistics.median(kolvex[n]), statistics.median(probe[n]), statistics.median(bare[n])
    # A pair's two timings share one virtual PC and moment, so what slows
    # one slows both: the verdict is the median of the pairs' ratios.
    ratio = statistics.median(kv / pv for kv, pv in zip(kolvex[n], probe[n]))
    c = " ".join(f"{v:.4f}" for v in clock[n])
    print(f"| {n} | {' '.join(str(v) for v in kolvex[n])} | {k:.0f} | {p:.0f} | {ratio:.3f} | {b:.0f} | {c} |")
    if abs(ratio - 1) > 0.10:
        print(f"FAULT: line {n}: Kolvex's median {k:.0f} is {ratio:.3f} of the probe's {p:.0f}, beyond 10%"); ok = False
print("lines 1-13 of each run:", " ".join(f"{n}:{statistics.median(v):.0f}" for n, v in sorted(kolvex.items())))
sys.exit(0 if ok else 1)
PY
sed 's/^/  /' "$work/table.txt"
grep -q FAULT "$work/table.txt" && fidelity_failed=1
if [ "$fidelity_failed" -eq 0 ]; then
  summary=$(grep -E '^\| (7|8|9|10|11) ' "$work/table.txt" | awk -F'|' '{ gsub(/ /, "", $2); gsub(/ /, "", $6); printf "%sline %s %s", (n++ ? ", " : ""), $2, $6 }')
  figure "Precise figures, lines 7-11, Kolvex over the probe's CLOCK_MONOTONIC (median of $pairs pairs)" "$summary" "scripts/fidelity/precise.sh"
fi
finish
