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
trap 'rm -f "$out" "$out.values"' EXIT
begin=$SECONDS
if ! env -u FIDELITY_TABLE "$root/$check" >"$out" 2>&1; then
  cat "$out" >&2
  echo "bochs.sh: $check failed (its output above): no figures" >&2
  exit 1
fi
took=$((SECONDS - begin))
cat "$out" >&2

# The figures from the check's tables, each row's values in the order of
# the rates (125, 31.25 and 7.8125 MIpS; the rates stay in the figure's
# name, out of the values).
name() { case $1 in 125) echo fastest ;; 31.25) echo middle ;; *) echo slowest ;; esac; }
figures() {
  awk -F' *[|] *' '
    /^## / { table = $0; machine = ""; if (table ~ /^## QEMU icount shift/) machine = "QEMU"; if (table ~ /^## Bochs ips/) machine = "Bochs"; next }
    # Each machine at each rate: the instructions beyond the expected count a
    # rep movs, lines 9 and 10.
    machine != "" && ($2 == 9 || $2 == 10) { rep[machine] = rep[machine] (rep[machine] == "" ? "" : ($2 == 9 ? ", " : " / ")) $10 }
    table ~ /^## QEMU and Bochs at each rate/ && $2 ~ /^[0-9.]+$/ {
      if (!($2 in seen)) { seen[$2] = 1; rates[++n] = $2 }
      d = $10 - 1; if (d < 0) d = -d
      if (d >= far) { far = d; farthest = $10 " (line " $3 ", " $2 ")" }
      if ($3 != 14) { d = $11 - 1; if (d < 0) d = -d; if (!($2 in agree) || d > agreeD[$2]) { agreeD[$2] = d; agree[$2] = $11 " (line " $3 ")" } }
    }
    table ~ /^## One step of the rate/ && $2 ~ /^[0-9]+$/ { for (i = 3; i < NF; i++) { if (lo == "" || $i < lo) lo = $i; if (hi == "" || $i > hi) hi = $i } }
    table ~ /^## Line 14 and the exact rate/ && $2 ~ /^[0-9.]+$/ {
      q14 = q14 (q14 == "" ? "" : " / ") $3; qx = qx (qx == "" ? "" : " / ") $4
      b14 = b14 (b14 == "" ? "" : " / ") $5; bx = bx (bx == "" ? "" : " / ") $6
    }
    END {
      for (i = 1; i <= n; i++) a = a (i > 1 ? " / " : "") agree[rates[i]]
      print "bochs14\t" b14; print "qemu14\t" q14; print "qemux\t" qx; print "bochsx\t" bx
      print "farthest\t" farthest; print "agreement\t" a; print "steps\t" lo " to " hi
      print "repQEMU\t" rep["QEMU"]; print "repBochs\t" rep["Bochs"]
    }' "$out"
}
figures >"$out.values"
value() { sed -n "s/^$1\t//p" "$out.values"; }
# The rate of the farthest figure, by its place among the three.
farthest=$(value farthest)
farthest="${farthest%, *}, the $(name "$(sed -E 's/.*, ([0-9.]+)\)$/\1/' <<<"$farthest")") rate)"
handlers=$(sed -n 's/^FIGURE  Timer interrupt, instructions a tick: //p' "$out")
walls=$(sed -n 's/^each boot.s wall time (boot and two precise runs): //p' "$out" |
  awk -F', ' '{ for (i = 1; i <= NF; i++) { split($i, f, ": "); if (f[1] ~ /^QEMU/) q = q (q == "" ? "" : " / ") f[2]; else b = b (b == "" ? "" : " / ") f[2] } print "QEMU " q "; Bochs " b }')

cmd=$check
rates="125 / 31.25 / 7.8125 MIpS"
echo "## Two exact machines: QEMU and Bochs"
echo
echo "KOLVEX.EXE with \`SET KOLVEX=PRECISE\` on FreeDOS under QEMU 7.2 (\`-icount shift=N,sleep=off\`) and Bochs 2.7 (\`cpu: ips=N\`, \`clock: sync=none\`) at the same three rates, two runs a boot, six boots side by side, each machine held to what the code must give on it and the two to each other ([fidelity.md](fidelity.md#two-exact-machines-bochs-beside-qemu)). Lines 7 to 12 are the moves and their composite; values in the order of the rates."
echo
echo "| figure | value | command |"
echo "|---|---|---|"
row() { printf '| %s | %s | `%s` |\n' "${1//|/\\|}" "${2//|/\\|}" "${3//|/\\|}"; }
row "Bochs, line 14 at $rates exactly (MIpS)" "$(value bochs14)" "$cmd"
row "QEMU, line 14 at $rates exactly (MIpS)" "$(value qemu14)" "$cmd"
row "Line 14 over the exact rate at $rates, QEMU; Bochs" "$(value qemux); $(value bochsx)" "$cmd"
row "Bochs, lines 7-12 and 14 measured over expected, farthest from 1" "$farthest" "$cmd"
row "Bochs over QEMU at the same rate, lines 7-12, farthest from 1 at $rates" "$(value agreement)" "$cmd"
row "One step of the rate (a quarter), lines 7-12 over the slower rate's, both machines" "$(value steps)" "$cmd"
row "QEMU, instructions beyond the expected a rep movs, lines 9 / 10 at $rates" "$(value repQEMU)" "$cmd"
row "Bochs, instructions beyond the expected a rep movs, lines 9 / 10 at $rates" "$(value repBochs)" "$cmd"
row "Timer interrupt (FreeDOS's handler and the BIOS's), instructions a tick" "$handlers" "$cmd"
row "Boot and two precise runs at $rates, wall time" "$walls" "$cmd"
row "The whole check, six boots side by side, wall time" "$took s" "$cmd"
