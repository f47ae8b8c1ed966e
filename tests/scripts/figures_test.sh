#!/usr/bin/env bash
# scripts/figures.sh over parts that stand in for scripts/figures/*.sh: the
# executable ones run in name order, each section as it printed it; a part
# that fails or prints no figure table leaves a section saying so and makes
# the script fail; the file starts with the date, the machine and how it was
# made.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
fault() { echo "FAULT: $*"; fail=1; }

part() {  # NAME BODY: an executable part
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/parts/$1.sh"
  chmod +x "$work/parts/$1.sh"
}
mkdir "$work/parts"
section() { printf 'echo "## %s"; echo; echo "| figure | value | command |"; echo "|---|---|---|"; echo "| %s | 1234 | \\`x\\` |"' "$1" "$2"; }
part b_second "$(section Second 'b figure')"
part a_first "$(section First 'a figure'); echo evidence >&2"
part c_fails "echo 'no such tool: frob' >&2; exit 3"
part d_no_table "echo '## Prose only'; echo 'no table'"
printf '#!/usr/bin/env bash\necho "## Never"\n' >"$work/parts/e_not_run.sh"  # not executable

status=0
FIGURES_PARTS="$work/parts" FIGURES_LOGS="$work/logs" "$here/../../scripts/figures.sh" "$work/figures.md" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fault "status $status with a part failed, 1 expected"
out="$work/figures.md"
titles=$(grep '^## ' "$out" | tr '\n' '|')
[ "$titles" = "## First|## Second|## c_fails: not measured|## d_no_table: not measured|" ] ||
  fault "the sections are '$titles'"
grep -q '^| a figure | 1234 | `x` |$' "$out" || fault "the first part's table is not kept as it printed it"
grep -q 'evidence' "$out" && fault "a part's standard error went into the file"
grep -q '`'"$work"'/parts/c_fails.sh` failed (exit 3): no such tool: frob; its output is in '"$work"'/logs/c_fails.log' "$out" ||
  fault "the failed part's section does not say why: $(grep -A2 'c_fails' "$out")"
grep -q 'd_no_table.sh` failed (exit no section of the form' "$out" || fault "a part without a table passed"
grep -q "$(nproc) CPUs (nproc)" "$out" && grep -q "Measured on $(date -u +%Y-%m-%d)" "$out" ||
  fault "the header does not give the date and the machine: $(sed -n 3,6p "$out")"
grep -q 'a_first [0-9]* s, b_second [0-9]* s, c_fails [0-9]* s, d_no_table [0-9]* s)' "$out" ||
  fault "the header does not say how long each part took"
[ "$fail" -eq 0 ] && echo "figures: every case as expected"
exit "$fail"
