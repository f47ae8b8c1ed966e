#!/usr/bin/env bash
# The real-DOS suites' wall times, one machine at a time and all three
# together, as the end-to-end suite runs them (ctest -j2): a Markdown
# fragment for docs/figures.md on standard output.
#
#   scripts/figures/real_dos.sh
#
# Needs the host and dos builds (scripts/test.sh builds both) and the
# machines' images (FREEDOS_IMG, MSDOS4_IMG, JEMMEX_EXE or ../shared, see
# docs/real-dos.md); fails, saying why, when a case fails or is skipped.
# Takes about two minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
fail() { echo "real_dos.sh: $*" >&2; exit 1; }
[ -f build/host/CTestTestfile.cmake ] || fail "no host build: run scripts/test.sh (or cmake --preset host && cmake --build --preset host) first"
[ -f build/dos/KOLVEX.EXE ] || fail "no DOS build: run cmake --preset dos && cmake --build --preset dos first"

# run LABEL: how many cases of the label passed and the seconds they took;
# fails unless every one of them passed.
run() {
  local log start end passed
  log=$(mktemp)
  start=$(date +%s.%N)
  ctest --preset host -L "$1" -j2 >"$log" 2>&1 || true
  end=$(date +%s.%N)
  passed=$(grep -cE '^ *[0-9]+/[0-9]+ +Test +#[0-9]+: .* Passed ' "$log" || true)
  if ! grep -q '^100% tests passed' "$log" || grep -q 'Skipped' "$log"; then
    grep -E 'Test +#|FAULT|skipped' "$log" >&2 || cat "$log" >&2
    rm -f "$log"
    fail "not every case of $1 passed (above)"
  fi
  rm -f "$log"
  awk -v s="$start" -v e="$end" -v n="$passed" 'BEGIN { printf "%d %.0f\n", n, e - s }'
}

echo '## Real-DOS suites'
echo
echo 'Wall time of the real-DOS cases in QEMU on this machine, two at a time as the end-to-end suite runs them.'
echo
echo '| figure | value | command |'
echo '|---|---|---|'
for row in "FreeDOS:freedos" "MS-DOS 4.00:msdos4" "FreeDOS under JEMMEX:jemmex" "all three machines:realdos"; do
  name=${row%%:*} label=${row#*:}
  read -r n seconds < <(run "$label")
  echo "| $name: $n cases | $seconds s | \`ctest --preset host -L $label -j2\` |"
done
