#!/usr/bin/env bash
# Prints the web page's weight (its files as served, gzipped) and the time
# from navigation to Kolvex's title prompt in headless Chromium; --shots DIR
# also keeps screenshots of a typed run (tests/web/page_figures.mjs says
# which). Needs the page (scripts/web.sh --build) and the test packages
# (scripts/setup.sh).
#   scripts/web_figures.sh [--loads N] [--shots DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/web/index.html ] || { echo "no build/web: scripts/web.sh --build" >&2; exit 2; }
exec node tests/web/page_figures.mjs "$@"
