#!/usr/bin/env bash
# scripts/test.sh's last line, from suites that stand in for its own: each
# prints a log as ctest or scripts/fuzz.sh print theirs and ends with a
# given status. The line must count what the logs show, name every suite
# that failed, and make the script fail; a failing suite must not stop the
# suites after it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
fault() { echo "FAULT: $*"; fail=1; }

# ---- logs, in the forms the real suites print -------------------------------
cat >"$work/unit_passed" <<'EOF'
Test project /work/build/host
      Start  1: Decimal.WordToDigits
 1/3 Test  #1: Decimal.WordToDigits ................   Passed    0.01 sec
      Start  2: freedos_no_floppy
 2/3 Test  #2: freedos_no_floppy ...................   Passed    0.14 sec
 3/3 Test  #3: core_is_freestanding ................   Passed    2.30 sec

100% tests passed, 0 tests failed out of 3

Total Test time (real) =   2.45 sec
EOF
cat >"$work/e2e_passed" <<'EOF'
 1/4 Test  #9: freedos_kolvex_report ...............   Passed    4.01 sec
 2/4 Test #10: freedos_kolsnap .....................   Passed    3.92 sec
 3/4 Test #11: HostTerminal.RunInTmux ..............   Passed    9.12 sec
 4/4 Test #12: web_page ............................   Passed   20.20 sec

100% tests passed, 0 tests failed out of 4

Label Time Summary:
dos        =   7.93 sec*proc (2 tests)
EOF
# FreeDOS under CI=true without its floppy: those cases fail.
cat >"$work/e2e_no_floppy" <<'EOF'
 1/4 Test  #9: freedos_kolvex_report ...............***Failed    0.02 sec
FAULT: no FreeDOS boot floppy at /x/FREEDOS.IMG (set FREEDOS_IMG to one, see docs/real-dos.md); under CI=true the FreeDOS tests must run
 2/4 Test #10: freedos_kolsnap .....................***Failed    0.02 sec
 3/4 Test #11: HostTerminal.RunInTmux ..............   Passed    9.12 sec
 4/4 Test #12: web_page ............................   Passed   20.20 sec

50% tests passed, 2 tests failed out of 4

The following tests FAILED:
	  9 - freedos_kolvex_report (Failed)
	 10 - freedos_kolsnap (Failed)
Errors while running CTest
EOF
# Elsewhere without the floppy they are skipped, and the browser test too
# without Chromium.
cat >"$work/e2e_skipped" <<'EOF'
 1/4 Test  #9: freedos_kolvex_report ...............***Skipped   0.02 sec
 2/4 Test #10: freedos_kolsnap .....................***Skipped   0.02 sec
 3/4 Test #11: HostTerminal.RunInTmux ..............   Passed    9.12 sec
 4/4 Test #12: web_page ............................***Skipped   0.20 sec

100% tests passed, 0 tests failed out of 4

The following tests did not run:
	  9 - freedos_kolvex_report (Skipped)
	 10 - freedos_kolsnap (Skipped)
	 12 - web_page (Skipped)
EOF
cat >"$work/timeout_not_run" <<'EOF'
 1/3 Test #1: slow_case ...........................***Timeout 300.01 sec
Could not find executable /nonexistent/prog
 2/3 Test #2: missing .............................***Not Run   0.00 sec
 3/3 Test #3: fine ................................   Passed    0.00 sec

33% tests passed, 2 tests failed out of 3
EOF
cat >"$work/build_failed" <<'EOF'
[ 40%] Building CXX object tests/CMakeFiles/unit_tests.dir/bench/disk_test.cpp.o
make[2]: *** [tests/CMakeFiles/unit_tests.dir/build.make:76: tests/CMakeFiles/unit_tests.dir/bench/disk_test.cpp.o] Error 1
gmake: *** [Makefile:146: all] Error 2
EOF
cat >"$work/no_tests" <<'EOF'
Test project /work/build/asan
No tests were found!!!
EOF
fuzz_table() {  # the three targets' findings
  printf '\n%-22s %10s %9s %8s %7s %9s\n' target seconds executions exec/s corpus findings
  printf '%-22s %10s %9s %8s %7s %9s\n' kolvex_title_fuzz 20 100000 5000 210 "$1" \
    kolsnap_capture_fuzz 20 50000 2500 90 "$2" dos_path_fuzz 20 ? ? 40 "$3"
}
fuzz_table 0 0 0 >"$work/fuzz_clean"
{ fuzz_table 0 0 1; echo '    ==1==ERROR: AddressSanitizer: heap-buffer-overflow'; } >"$work/fuzz_found"
fuzz_table 'exit 1' 0 0 >"$work/fuzz_exit"

# ---- the cases -----------------------------------------------------------------
# Each case is a script of its own that runs as scripts/test.sh does (set -e
# holds in it, as it would not in a subshell of this one): its suites, one a
# line, "suite NAME LOG STATUS [--group LABEL REGEX]...", then the summary.
cat >"$work/prelude" <<'EOF'
set -euo pipefail
source "$SUMMARY_SCRIPT"
suite() {
  local name=$1 log=$2 status=$3
  shift 3
  run_suite "$name" "$@" -- bash -c 'cat "$1"; exit "$2"' suite "$LOGS/$log" "$status" >/dev/null
}
e2e_groups=(--group FreeDOS '^freedos_' --group browser '^web_page$')
EOF

# case | its suites | the status | the last line (seconds as N)
check() {
  local name=$1 suites=$2 want_status=$3 want_line=$4 out status
  { cat "$work/prelude"; echo "$suites"; echo suite_summary; } >"$work/$name.sh"
  status=0
  out=$(suite_logs="$work/logs/$name" SUMMARY_SCRIPT="$here/../../scripts/test_suites.sh" LOGS="$work" \
    bash "$work/$name.sh") || status=$?
  local last
  last=$(tail -n 1 <<<"$out" | sed -E 's/[0-9]+ s\)/N s)/g; s|'"$work/logs/$name"'|LOGS|')
  [ "$status" -eq "$want_status" ] || fault "$name: status $status, $want_status expected"
  [ "$last" = "$want_line" ] || fault "$name: the last line is
    '$last', expected
    '$want_line'"
}

check all_passed '
  suite "unit and program tests" unit_passed 0
  suite "end-to-end tests" e2e_passed 0 "${e2e_groups[@]}"
  suite fuzz fuzz_clean 0' 0 \
  'Summary: unit and program tests 3 passed (N s); end-to-end tests 4 passed (FreeDOS 2; browser 1; N s); fuzz 3 targets, 150000 inputs, no findings (N s); all passed'

check failed_suite_in_the_middle '
  suite "unit and program tests" unit_passed 0
  suite "end-to-end tests" e2e_no_floppy 8 "${e2e_groups[@]}"
  [[ $- == *e* ]] || exit 99  # set -e holds again after a failed suite
  suite sanitizer unit_passed 0
  suite fuzz fuzz_clean 0' 1 \
  'Summary: unit and program tests 3 passed (N s); end-to-end tests FAILED (exit 8): 2 passed, 2 failed (FreeDOS 0 passed, 2 failed; browser 1; N s); sanitizer 3 passed (N s); fuzz 3 targets, 150000 inputs, no findings (N s); FAILED: end-to-end tests (output in LOGS)'

check skipped_are_shown_not_failed '
  suite "end-to-end tests" e2e_skipped 0 "${e2e_groups[@]}"' 0 \
  'Summary: end-to-end tests 1 passed, 3 skipped (FreeDOS 0 passed, 2 skipped; browser 0 passed, 1 skipped; N s); all passed'

check timeout_and_not_run_fail '
  suite "unit and program tests" timeout_not_run 8' 1 \
  'Summary: unit and program tests FAILED (exit 8): 1 passed, 2 failed (N s); FAILED: unit and program tests (output in LOGS)'

check failed_lines_fail_whatever_the_status '
  suite "end-to-end tests" e2e_no_floppy 0 "${e2e_groups[@]}"' 1 \
  'Summary: end-to-end tests FAILED: 2 passed, 2 failed (FreeDOS 0 passed, 2 failed; browser 1; N s); FAILED: end-to-end tests (output in LOGS)'

check build_failed_before_any_test '
  suite sanitizer build_failed 2
  suite fuzz fuzz_clean 0' 1 \
  'Summary: sanitizer FAILED (exit 2): no test counted (N s); fuzz 3 targets, 150000 inputs, no findings (N s); FAILED: sanitizer (output in LOGS)'

check no_tests_found '
  suite sanitizer no_tests 0' 1 \
  'Summary: sanitizer FAILED (exit 0): no test counted (N s); FAILED: sanitizer (output in LOGS)'

check fuzz_finding '
  suite "unit and program tests" unit_passed 0
  suite fuzz fuzz_found 1' 1 \
  'Summary: unit and program tests 3 passed (N s); fuzz FAILED (exit 1): 3 targets, 150000 inputs, 1 with findings (dos_path_fuzz 1) (N s); FAILED: fuzz (output in LOGS)'

check fuzz_target_ended_badly '
  suite fuzz fuzz_exit 1' 1 \
  'Summary: fuzz FAILED (exit 1): 3 targets, 150000 inputs, 1 with findings (kolvex_title_fuzz exit 1) (N s); FAILED: fuzz (output in LOGS)'

check two_failed '
  suite "unit and program tests" timeout_not_run 8
  suite fuzz fuzz_found 1' 1 \
  'Summary: unit and program tests FAILED (exit 8): 1 passed, 2 failed (N s); fuzz FAILED (exit 1): 3 targets, 150000 inputs, 1 with findings (dos_path_fuzz 1) (N s); FAILED: unit and program tests, fuzz (output in LOGS)'

# Each suite's output is shown as it runs and kept whole.
kept=$(
  suite_logs="$work/logs/kept"
  source "$here/../../scripts/test_suites.sh"
  run_suite one -- bash -c 'echo to stdout; echo to stderr >&2; exit 3'
)
[ "$kept" = $'to stdout\nto stderr' ] || fault "the suite's output is not shown: '$kept'"
[ "$(cat "$work/logs/kept/0.log")" = $'to stdout\nto stderr' ] || fault "the suite's log is not kept whole"

[ "$fail" -eq 0 ] && echo "summary: every case as expected"
exit "$fail"

