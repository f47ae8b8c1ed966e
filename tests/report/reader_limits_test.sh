#!/usr/bin/env bash
# kolvex-report at its limits, as a user meets them from the shell:
#
#   reader_limits_test.sh memory REPORT_BINARY
#       a 1 GB sparse file and /dev/zero under ulimit -v 400000, each in
#       under 50 MB; and allocation failures, which end with a message and
#       status 2, never an abort, wherever they strike
#   reader_limits_test.sh cut KOLVEX_BINARY REPORT_BINARY
#       a record of the host kolvex cut in row 2 and in row 0, each followed
#       by the whole record: both runs listed, status 1
#
# Needs python3 and GNU time (/usr/bin/time, which measures the peak);
# without them the test is skipped (exit 77), and fails under CI=true.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
UNAVAILABLE_TESTS="this test"
source "$here/../support/skips.sh"  # unavailable
command -v python3 >/dev/null || unavailable "python3 is not installed (scripts/setup.sh)"
[ -x /usr/bin/time ] || unavailable "GNU time is not installed as /usr/bin/time (scripts/setup.sh)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
lines() { [ -s "$1" ] && wc -l < "$1" || echo 0; }

# Runs the command after the address-space limit (kB, as ulimit -v takes
# it) and the seconds after which SIGINT stops it ("-" for none); sets
# status (124 when it was stopped), seconds and kb (its peak resident set),
# and leaves its output in $work/out and $work/err.
measure() {
  local limit=$1 stop=$2
  shift 2
  local stopper=()
  [ "$stop" = - ] || stopper=(timeout -s INT "$stop")
  (
    [ "$limit" = - ] || ulimit -v "$limit"
    exec /usr/bin/time -o "$work/time" -f "%x %e %M" "${stopper[@]}" "$@" >"$work/out" 2>"$work/err"
  ) || true
  read -r status seconds kb < <(tail -1 "$work/time")
  # GNU time gives 0 for a command that a signal ended, and says which.
  local signal
  signal=$(sed -n 's/^Command terminated by signal \([0-9]*\)$/\1/p' "$work/time")
  [ -z "$signal" ] || status=$((128 + signal))
}

memory_case() {
  local report=$1 limit=400000 most=51200
  truncate -s 1G "$work/sparse.rpt"
  measure $limit - "$report" "$work/sparse.rpt"
  [ "$status" = 1 ] || bad "1 GB sparse file: status $status, not 1"
  [ "$kb" -lt $most ] || bad "1 GB sparse file: $kb kB at its peak, not under 50 MB"
  [ "$(cat "$work/err")" = "kolvex-report: $work/sparse.rpt: (offset 0): the file holds no report record: none of its 1073741824 bytes starts one (a record starts with \"? \")" ] ||
    bad "1 GB sparse file: not one damage line for its bytes: $(cat "$work/err")"

  measure $limit 2 "$report" /dev/zero
  [ "$status" = 124 ] || bad "/dev/zero: status $status, not 124 (stopped by SIGINT while it read)"
  [ "$kb" -lt $most ] || bad "/dev/zero: $kb kB at its peak, not under 50 MB"
  [ ! -s "$work/err" ] || bad "/dev/zero: said $(cat "$work/err")"

  # Records enough to take some 60 MB as runs, under limits that fail their
  # reading, their views or nothing.
  python3 - "$root/tools/report/references/DOSBOX.RPT" "$work/many.rpt" <<'EOF'
import sys
records = open(sys.argv[1], 'rb').read()
open(sys.argv[2], 'wb').write(records * 1500)
EOF
  local oom="kolvex-report: out of memory: the records read need more than the system gives" failed=0 whole=0
  for view in "" --csv --json "--svg $work/chart.svg"; do
    for limit in 10000 30000 50000 400000; do
      # shellcheck disable=SC2086  # the view is its words
      measure $limit - "$report" $view "$work/many.rpt"
      case "$status" in
        0) whole=$((whole + 1)) ;;
        2) failed=$((failed + 1))
           [ "$(cat "$work/err")" = "$oom" ] || bad "under ulimit -v $limit ${view:-table}: said $(head -c 300 "$work/err")" ;;
        *) bad "under ulimit -v $limit ${view:-table}: status $status: $(head -c 300 "$work/err")" ;;
      esac
    done
  done
  [ $failed -gt 0 ] && [ $whole -gt 0 ] || bad "$failed runs ran out of memory and $whole did not: the limits tell nothing"
}

cut_case() {
  local kolvex=$1 report=$2
  (cd "$work" && printf 'First\r x' | "$kolvex" >/dev/null 2>&1) || bad "kolvex ended with $?"
  for cut in 248 40; do
    python3 -c "import sys; d = open(sys.argv[1], 'rb').read(); open(sys.argv[2], 'wb').write(d[:int(sys.argv[3])] + d)" \
      "$work/KOLVEX.RPT" "$work/b.rpt" $cut
    status=0
    "$report" --csv "$work/b.rpt" >"$work/out" 2>"$work/err" || status=$?
    [ $status = 1 ] || bad "cut after $cut bytes: status $status, not 1"
    [ "$(lines "$work/out")" = 3 ] || bad "cut after $cut bytes: not two runs: $(cat "$work/out")"
    grep -q "^1,$work/b.rpt,1,no,First," "$work/out" || bad "cut after $cut bytes: the cut run is not listed as incomplete"
    grep -q "^2,$work/b.rpt,2,yes,First," "$work/out" || bad "cut after $cut bytes: the whole run is not listed whole"
    [ "$(lines "$work/err")" = 1 ] || bad "cut after $cut bytes: not one damage line: $(cat "$work/err")"
  done
}

case "${1:-}" in
  memory) memory_case "$2" ;;
  cut) cut_case "$2" "$3" ;;
  *) echo "usage: $0 memory REPORT_BINARY | cut KOLVEX_BINARY REPORT_BINARY" >&2; exit 2 ;;
esac
exit $fail
