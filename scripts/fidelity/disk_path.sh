#!/usr/bin/env bash
# What Kolvex's DOS file layer on the virtual PC (functions 3Ch, 40h, 3Eh,
# 3Dh, 3Fh, 42h, 41h) costs over plain system calls (open, write, read,
# lseek, close, unlink) for the same block sequence as the disk tests (lines
# 1, 2, 4 and 5), in one run, in a temporary directory. The two paths take
# turns; each round keeps the best of its TURNS turns of each path, and the
# verdict is the median of the rounds' ratios, with their spread beside it,
# so that one slow spell of the host moves one round, not the verdict. The
# transfers that Kolvex times may cost at most 5% more through the layer;
# the whole sequence with its creates, opens and deletes is shown beside
# them.
#
#   scripts/fidelity/disk_path.sh [ROUNDS [TURNS]]     (default 9 rounds of 40)
source "$(dirname "$0")/common.sh"
need_host fidelity_probe
rounds=${1:-9}
turns=${2:-40}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
out=$("$HOST_BUILD/fidelity_probe" disk "$dir" "$rounds" "$turns")
# One line per round: "round N layer timed T whole W direct timed T whole W".
read -r r lo hi layer_timed direct_timed whole < <(python3 -c '
import statistics, sys
rows = [l.split() for l in sys.stdin if l.startswith("round ")]
timed = sorted(int(r[4]) / int(r[9]) for r in rows)
whole = statistics.median(int(r[6]) / int(r[11]) for r in rows)
layer = statistics.median(int(r[4]) for r in rows)
direct = statistics.median(int(r[9]) for r in rows)
print(f"{statistics.median(timed):.3f} {timed[0]:.3f} {timed[-1]:.3f} {layer / 1e6:.3f} {direct / 1e6:.3f} {whole:.3f}")
' <<<"$out")
echo "  $rounds rounds, each the best of $turns turns per path, in $dir:"
printf '  | round | DOS file layer, timed (ms) | system calls, timed (ms) | layer / system calls | whole sequence |\n  |---:|---:|---:|---:|---:|\n'
awk '/^round / { printf "  | %d | %.3f | %.3f | %.3f | %.3f |\n", $2, $5 / 1e6, $10 / 1e6, $5 / $10, $7 / $12 }' <<<"$out"
echo "  median $r (spread $lo to $hi); medians of the rounds: layer $layer_timed ms, system calls $direct_timed ms; whole sequence $whole"
python3 -c "import sys; sys.exit(0 if $r <= 1.05 else 1)" ||
  fault "the file layer costs the timed transfers ${r}x the system calls (median of $rounds rounds), above 1.05"
figure "Disk path: DOS file layer / system calls (timed transfers)" "$r, median of $rounds rounds (spread $lo to $hi; $layer_timed ms / $direct_timed ms; whole sequence $whole)" "scripts/fidelity/disk_path.sh"
finish
