#!/usr/bin/env bash
# Runs the page's tests under node --test, the files side by side:
#   run_tests.sh units      the keys, file names, batch file and server
#   run_tests.sh browser    the page in Chromium (KOLVEX_WEB_DIR, default
#                           build/web; KOLVEX_REPORT, default
#                           build/host/kolvex-report)
# The browser tests need the page (cmake --preset wasm && cmake --build
# --preset wasm), puppeteer-core in tests/web/node_modules and Chromium
# (both from scripts/setup.sh; CHROMIUM names another); without one of them
# they are skipped with exit status 77.
#
# With KOLVEX_RESULTS_DIR set (scripts/test.sh sets it), node's JUnit report
# of the cases goes there too, named after the ctest case that runs them
# (tests.cmake): web_units.xml, web_page.xml.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
skip() { echo "$*: skipped" >&2; exit 77; }
command -v node >/dev/null || skip "no node"
# node --test with its usual report, and beside it, when asked for, the
# JUnit one (test.sh asks, under ctest: the usual report is then TAP).
node_test() {
  local case=$1
  shift
  local reporters=()
  if [ -n "${KOLVEX_RESULTS_DIR:-}" ]; then
    reporters=(--test-reporter=tap --test-reporter-destination=stdout
      --test-reporter=junit --test-reporter-destination="$KOLVEX_RESULTS_DIR/$case.xml")
  fi
  exec node --test "${reporters[@]}" "$@"
}
case "${1:-}" in
  units) node_test web_units "$here/keys.test.mjs" "$here/dosbox_conf.test.mjs" "$here/records_view.test.mjs" "$here/serve.test.mjs" ;;
  browser) ;;
  *) echo "usage: run_tests.sh units|browser" >&2; exit 2 ;;
esac
web=${KOLVEX_WEB_DIR:-$root/build/web}
[ -f "$web/index.html" ] || skip "no page in $web (cmake --preset wasm && cmake --build --preset wasm)"
[ -d "$here/node_modules/puppeteer-core" ] || skip "no puppeteer-core in $here/node_modules (scripts/setup.sh)"
[ -n "${CHROMIUM:-}" ] || command -v chromium >/dev/null || command -v chromium-browser >/dev/null ||
  skip "no chromium (scripts/setup.sh installs Debian's)"
node_test web_page "$here/run.test.mjs" "$here/settings.test.mjs" "$here/reader.test.mjs" "$here/policy.test.mjs"
