#!/usr/bin/env bash
# The web page's section of docs/figures.md, on standard output: what the
# page weighs as served, how soon it shows Kolvex's title prompt in headless
# Chromium (tests/web/page_figures.mjs, 7 loads) and how long the page's
# browser tests take. Needs the page (scripts/web.sh --build), the host
# build's kolvex-report and the test packages (scripts/setup.sh); takes
# as long as the browser tests and a few seconds more, under a minute.
#   scripts/figures/web.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
fail() { echo "scripts/figures/web.sh: $*" >&2; exit 2; }
[ -f build/web/index.html ] || fail "no page in build/web (scripts/web.sh --build)"
[ -x build/host/kolvex-report ] || fail "no build/host/kolvex-report (cmake --preset host && cmake --build --preset host)"
[ -d tests/web/node_modules/puppeteer-core ] || fail "no puppeteer-core in tests/web/node_modules (scripts/setup.sh)"
command -v chromium >/dev/null || [ -n "${CHROMIUM:-}" ] || fail "no chromium (scripts/setup.sh)"

node tests/web/page_figures.mjs --markdown --loads 7
begin=$(date +%s.%N)
tests/web/run_tests.sh browser >/dev/null 2>&1 || fail "the browser tests failed (tests/web/run_tests.sh browser)"
end=$(date +%s.%N)
printf '| The browser tests, side by side | %s s | `tests/web/run_tests.sh browser` |\n' \
  "$(awk -v b="$begin" -v e="$end" 'BEGIN { printf "%.1f", e - b }')"
