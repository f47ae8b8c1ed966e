#!/usr/bin/env bash
# docs/figures.md's section of the web page: its weight as served and its
# time to the title prompt in headless Chromium (scripts/web_figures.sh),
# and how long its browser tests take. Needs the page in build/web
# (scripts/web.sh --build), the host build's kolvex-report and the test
# packages (scripts/setup.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/figures/lib/fragment.sh"
report=$root/build/host/kolvex-report
[ -x "$report" ] || { echo "no $report: build the host programs first (cmake --preset host && cmake --build --preset host)" >&2; exit 2; }
loads=7
rows=$("$root/scripts/web_figures.sh" --loads "$loads" --rows)
begin=$(date +%s.%N)
tests=$(KOLVEX_REPORT=$report KOLVEX_WEB_DIR=$root/build/web "$root/tests/web/run_tests.sh" browser) ||
  { echo "$tests" >&2; echo "the browser tests failed" >&2; exit 1; }
seconds=$(awk -v b="$begin" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - b }')
cases=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' <<<"$tests")
fragment_title "The web page" "The page of \`scripts/web.sh\` as served from build/web ([web.md](web.md))."
fragment_table
while IFS=$'\t' read -r figure value; do
  fragment_row "$figure" "$value" "scripts/web_figures.sh --loads $loads"
done <<<"$rows"
fragment_row "The browser tests, side by side (wall time)" "$seconds s, ${cases:-?} cases passed" \
  "tests/web/run_tests.sh browser"
