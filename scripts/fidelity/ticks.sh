#!/usr/bin/env bash
# TickCount on the host counts PC timer ticks (1193182 / 65536 Hz): windows
# of 16 ticks of the virtual PC's host-clock tick source, each opened at a
# tick edge, timed with CLOCK_MONOTONIC, must last 16 x 65536 / 1193182 s =
# 878.8 ms within 1%.
#
#   scripts/fidelity/ticks.sh [WINDOWS]     (default 5)
source "$(dirname "$0")/common.sh"
need_host fidelity_probe
windows=${1:-5}

out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$HOST_BUILD/fidelity_probe" ticks "$windows" >"$out"
sed 's/^/  /' "$out"
read -r mean low high < <(awk '{ v = $3; s += v; n++; if (n == 1 || v < lo) lo = v; if (n == 1 || v > hi) hi = v }
  END { printf "%.3f %.3f %.3f\n", s / n, lo, hi }' "$out")
expected=$(awk 'BEGIN { printf "%.6f", 16 * 65536 * 1000 / 1193182 }')
printf '  expected %.3f ms; %d windows: mean %s ms, from %s to %s ms\n' "$expected" "$windows" "$mean" "$low" "$high"
for v in $low $high; do
  python3 -c "import sys; sys.exit(0 if abs($v / $expected - 1) <= 0.01 else 1)" ||
    fault "a window of 16 ticks lasted $v ms, beyond 1% of $expected ms"
done
deviation=$(python3 -c "print(f'{($mean / $expected - 1) * 100:+.3f}')")
figure "16 ticks of TickCount against CLOCK_MONOTONIC (host clock)" "$mean ms (expected $(printf '%.1f' "$expected") ms, ${deviation}%)" "scripts/fidelity/ticks.sh"
finish
