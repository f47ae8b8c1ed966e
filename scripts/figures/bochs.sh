#!/usr/bin/env bash
# docs/figures.md's section of the two exact machines: KOLVEX.EXE precise on
# FreeDOS under QEMU's -icount and under Bochs's cpu: ips at 125, 31.25 and
# 7.8125 million instructions a second, from one run of
# scripts/fidelity/bochs_agreement.sh (its whole output on standard error):
# line 14 on both, each machine over what the code must give, Bochs over
# QEMU, the steps of the rate, what each charges beyond the expected count
# for a rep movs and for a timer interrupt, and the wall times. Needs what
# that script needs (the DOS build, the FreeDOS floppy, QEMU, Bochs, gdb);
# takes about 15 s.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check=scripts/fidelity/bochs_agreement.sh
out=$(mktemp)
trap 'rm -f "$out"' EXIT
begin=$SECONDS
if ! env -u FIDELITY_TABLE "$root/$check" >"$out" 2>&1; then
  cat "$out" >&2
  echo "bochs.sh: $check failed (its output above): no figures" >&2
  exit 1
fi
took=$((SECONDS - begin))
cat "$out" >&2

fig() { sed -n "s/^FIGURE  $1: //p" "$out"; }
# Line 14 over the exact rate at each rate, of one machine (3 QEMU, 5 Bochs:
# the columns of the table "## Line 14 and the exact rate").
over_exact() {
  awk -F' *[|] *' -v col="$1" '
    /^## Line 14 and the exact rate/ { on = 1; next }
    /^## / { on = 0 }
    on && $2 ~ /^[0-9.]+$/ { printf "%s%s MIpS: %s", sep, $2, $(col + 1); sep = ", " }
    END { print "" }' "$out"
}
# Bochs over QEMU at each rate: the farthest from 1 of lines 7 to 12.
agreement() {
  awk -F' *[|] *' '
    /^## QEMU and Bochs at each rate/ { on = 1; next }
    /^## / { on = 0 }
    on && $2 ~ /^[0-9.]+$/ && $3 != 14 {
      d = $11 - 1; if (d < 0) d = -d
      if (!($2 in far) || d > far[$2]) { far[$2] = d; at[$2] = $11 " (line " $3 ")" }
      if (!($2 in seen)) { order[++n] = $2; seen[$2] = 1 }
    }
    END { for (i = 1; i <= n; i++) printf "%s%s MIpS: %s", (i > 1 ? ", " : ""), order[i], at[order[i]]; print "" }' "$out"
}
# The instructions beyond the expected count per rep movs of lines 9 and 10
# (the lines whose figure's last digit leaves the least doubt), at each rate
# of one machine.
per_rep() {
  awk -F' *[|] *' -v machine="$1" '
    /^## / { on = index($0, "## " machine) == 1; rate = $0; sub(/^## [^:]*: /, "", rate); sub(/ MIpS.*/, "", rate); next }
    on && ($2 == 9 || $2 == 10) { printf "%s%s MIpS line %s: %s", sep, rate, $2, $10; sep = ", " }
    END { print "" }' "$out"
}
steps() {
  awk -F' *[|] *' '
    /^## One step of the rate/ { on = 1; next }
    /^## / { on = 0 }
    on && $2 ~ /^[0-9]+$/ { for (i = 3; i < NF; i++) { if (lo == "" || $i < lo) lo = $i; if (hi == "" || $i > hi) hi = $i } }
    END { print lo " to " hi }' "$out"
}

cmd=$check
echo "## Two exact machines: QEMU and Bochs"
echo
echo "KOLVEX.EXE with \`SET KOLVEX=PRECISE\` on FreeDOS under QEMU 7.2 (\`-icount shift=N,sleep=off\`) and Bochs 2.7 (\`cpu: ips=N\`, \`clock: sync=none\`) at the same three rates, two runs a boot, six boots side by side, each machine held to what the code must give on it and the two to each other ([fidelity.md](fidelity.md#two-exact-machines-bochs-beside-qemu)). Lines 7 to 12 are the moves and their composite."
echo
echo "| figure | value | command |"
echo "|---|---|---|"
row() { printf '| %s | %s | `%s` |\n' "${1//|/\\|}" "${2//|/\\|}" "${3//|/\\|}"; }
row "Bochs, line 14 at 125, 31.25 and 7.8125 MIpS exactly (MIpS)" "$(fig 'Bochs ips, line 14 at 125, 31.25, 7.8125 million (MIpS)')" "$cmd"
row "QEMU and Bochs, line 14 over the exact rate" "QEMU $(over_exact 3); Bochs $(over_exact 5)" "$cmd"
row "Bochs, lines 7-12 and 14 measured over expected" "$(fig 'Bochs ips, lines 7-12 and 14, measured over expected')" "$cmd"
row "Bochs over QEMU at the same rate, lines 7-12, farthest from 1 at each rate" "$(agreement)" "$cmd"
row "One step of the rate (a quarter), lines 7-12 over the slower rate's, both machines" "$(steps)" "$cmd"
row "QEMU, instructions beyond the expected a rep movs" "$(per_rep QEMU)" "$cmd"
row "Bochs, instructions beyond the expected a rep movs" "$(per_rep Bochs)" "$cmd"
row "Timer interrupt (FreeDOS's handler and the BIOS's), instructions a tick" "$(fig 'Timer interrupt, instructions a tick')" "$cmd"
row "Boot and two precise runs, wall time" "$(fig 'Boot and two precise runs, wall time')" "$cmd"
row "The whole check, six boots side by side, wall time" "$took s" "$cmd"
