#!/usr/bin/env bash
# scripts/test.sh's last line, from suites that stand in for its own: real
# ctest runs of a small project whose cases pass, fail, time out, cannot
# start and skip themselves with a reason, a case whose own cases node's
# test runner reports in JUnit, and tables in scripts/fuzz.sh's form. The
# line must count what the reports hold, name the skipped groups and their
# reasons and the failed cases, name every suite that failed with its log,
# and make the script fail; a failing suite must not stop the suites after
# it. Without node, cmake or python3 the test is skipped (failed under
# CI=true).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
for tool in node cmake ctest python3; do
  if ! command -v $tool >/dev/null; then
    [ "${CI:-}" = true ] && { echo "FAULT: $tool is not installed; under CI=true this test must run"; exit 1; }
    echo "$tool is not installed: skipped"
    exit 77
  fi
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
fault() { echo "FAULT: $*"; fail=1; }

# ---- the project: one case of each kind ------------------------------------
mkdir "$work/proj"
cat >"$work/proj/page.test.mjs" <<'EOF'
import test from 'node:test';
test('page opens', () => {});
test('page reads', () => {});
test('page skips', { skip: 'no display here' }, () => {});
EOF
cat >"$work/proj/two.test.mjs" <<'EOF'
import test from 'node:test';
test('one', () => {});
test('two', () => {});
EOF
# runner NAME FILE STATUS: node's cases of FILE in NAME.xml, then STATUS
# (node's own when not given).
cat >"$work/proj/runner.sh" <<'EOF'
node --test --test-reporter=junit --test-reporter-destination="$KOLVEX_RESULTS_DIR/$1.xml" "$2" >/dev/null
exit "${3:-$?}"
EOF
cat >"$work/proj/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(stand_in NONE)
enable_testing()
function(script name text)
  add_test(NAME \${name} COMMAND sh -c "\${text}")
  set_tests_properties(\${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
script(pass_a "echo fine")
script(pass_b "echo fine")
script(fail "echo 'FAULT: broken'; exit 3")
script(machine_one "echo 'no machine image at /x/M.IMG (set M_IMG to one): skipped'; exit 77")
script(machine_two "echo 'no machine image at /x/M.IMG (set M_IMG to one): skipped'; exit 77")
script(tool "echo 'some work'; echo 'frob is not installed: skipped'; exit 77")
# googletest's GTEST_SKIP, as gtest_discover_tests registers it.
add_test(NAME gskip COMMAND printf "/src/t.cpp:12: Skipped\\\\nno /dev/full here\\\\n\\\\n[  SKIPPED ] T.X (0 ms)\\\\n")
set_tests_properties(gskip PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")
script(slow "sleep 10")
set_tests_properties(slow PROPERTIES TIMEOUT 1)
add_test(NAME missing COMMAND /nonexistent/prog)
script(runner "sh $work/proj/runner.sh runner $work/proj/page.test.mjs")
script(runner_fails "sh $work/proj/runner.sh runner_fails $work/proj/two.test.mjs 1")
add_test(NAME web_units COMMAND $root/tests/web/run_tests.sh units)
EOF
cmake -S "$work/proj" -B "$work/proj/b" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }

# ---- the cases -----------------------------------------------------------------
# Each case is a script of its own that runs as scripts/test.sh does (set -e
# holds in it, as it would not in a subshell of this one): its suites, one a
# line, then the summary.
cat >"$work/prelude" <<EOF
set -euo pipefail
source "$root/scripts/test_suites.sh"
B="$work/proj/b"
quiet_ctest() { suite_ctest --test-dir "\$B" "\$@" >/dev/null; }
# Whatever ctest gives, the status is 0; or 2 after ctest passed.
ctest_status_0() { quiet_ctest "\$@" || true; }
ctest_then_2() { quiet_ctest "\$@"; return 2; }
# fuzz_table FINDINGS FINDINGS FINDINGS [STATUS STATUS STATUS]: the three
# targets' table in fuzz.sh's form; its status 1 when a target had a finding.
fuzz_table() {
  local t i=0 found rc=0
  printf 'target\tseconds\texecutions\texec_per_s\tcorpus\tfindings\tstatus\tlog\n' >"\$KOLVEX_RESULTS_DIR/fuzz.tsv"
  for t in kolvex_title_fuzz:100000 kolsnap_capture_fuzz:50000 dos_path_fuzz:?; do
    found=\${@:i+1:1}
    status=\${@:i+4:1}
    [ "\$found\$status" = 00 ] || [ "\$found\$status" = 0 ] || rc=1
    printf '%s\t20\t%s\t?\t40\t%s\t%s\tbuild/fuzz/%s.log\n' "\${t%:*}" "\${t#*:}" "\$found" "\${status:-0}" "\${t%:*}" >>"\$KOLVEX_RESULTS_DIR/fuzz.tsv"
    i=\$((i + 1))
  done
  return \$rc
}
EOF

# case | its suites | the status | the last line (seconds as N, the logs as LOGS)
check() {
  local name=$1 suites=$2 want_status=$3 want_line=$4 out status last
  { cat "$work/prelude"; echo "$suites"; echo suite_summary; } >"$work/$name.sh"
  status=0
  out=$(suite_logs="$work/logs/$name" bash "$work/$name.sh" 2>&1) || status=$?
  last=$(tail -n 1 <<<"$out" | sed -E 's/[0-9]+ s\)/N s)/g; s|'"$work/logs/$name"'|LOGS|g')
  [ "$status" -eq "$want_status" ] || fault "$name: status $status, $want_status expected"
  [ "$last" = "$want_line" ] || fault "$name: the last line is
    '$last', expected
    '$want_line'"
}

check all_passed '
  run_suite "unit and program tests" -- quiet_ctest -R "^pass_"
  run_suite "end-to-end tests" -- quiet_ctest -R "^(pass_a|runner)$"
  run_suite fuzz -- fuzz_table 0 0 0' 0 \
  'Summary: unit and program tests 2 passed (N s); end-to-end tests 3 passed, 1 skipped (runner as 3 cases; 1 skipped (page skips): no display here; N s); fuzz 3 targets, 150000 inputs, no findings (N s); all passed, 1 skipped'

check failed_suite_in_the_middle '
  run_suite "unit and program tests" -- quiet_ctest -R "^pass_"
  run_suite "end-to-end tests" -- quiet_ctest -R "^(pass_a|fail)$"
  [[ $- == *e* ]] || exit 99  # set -e holds again after a failed suite
  run_suite sanitizer -- quiet_ctest -R "^pass_"
  run_suite fuzz -- fuzz_table 0 0 0' 1 \
  'Summary: unit and program tests 2 passed (N s); end-to-end tests FAILED (exit 8): 1 passed, 1 failed (failed: fail; N s); sanitizer 2 passed (N s); fuzz 3 targets, 150000 inputs, no findings (N s); FAILED: end-to-end tests (output in LOGS/end-to-end-tests.log)'

check skips_name_their_group_and_reason '
  run_suite "end-to-end tests" -- quiet_ctest -R "^(pass_a|machine_.*|tool|gskip)$"' 0 \
  'Summary: end-to-end tests 1 passed, 4 skipped (2 skipped (machine_*): no machine image at /x/M.IMG (set M_IMG to one); 1 skipped (tool): frob is not installed; 1 skipped (gskip): no /dev/full here; N s); all passed, 4 skipped'

check timeout_and_not_run_fail '
  run_suite "unit and program tests" -- quiet_ctest -R "^(pass_a|slow|missing)$"' 1 \
  'Summary: unit and program tests FAILED (exit 8): 1 passed, 2 failed (failed: slow, missing; N s); FAILED: unit and program tests (output in LOGS/unit-and-program-tests.log)'

check failed_cases_fail_whatever_the_status '
  run_suite "end-to-end tests" -- ctest_status_0 -R "^(pass_a|fail)$"' 1 \
  'Summary: end-to-end tests FAILED: 1 passed, 1 failed (failed: fail; N s); FAILED: end-to-end tests (output in LOGS/end-to-end-tests.log)'

check passed_cases_but_the_command_failed '
  run_suite sanitizer -- ctest_then_2 -R "^pass_"' 1 \
  'Summary: sanitizer FAILED (exit 2): 2 passed (N s); FAILED: sanitizer (output in LOGS/sanitizer.log)'

check a_runner_that_failed_counts_too '
  run_suite "end-to-end tests" -- quiet_ctest -R "^runner_fails$"' 1 \
  'Summary: end-to-end tests FAILED (exit 8): 2 passed, 1 failed (runner_fails as 2 cases; failed: runner_fails; N s); FAILED: end-to-end tests (output in LOGS/end-to-end-tests.log)'

check nothing_counted '
  run_suite sanitizer -- bash -c "echo make: Error 1; exit 2"
  run_suite fuzz -- quiet_ctest -R "^no_such_case$"' 1 \
  'Summary: sanitizer FAILED (exit 2): no test counted (N s); fuzz FAILED: no test counted (N s); FAILED: sanitizer (output in LOGS/sanitizer.log), fuzz (output in LOGS/fuzz.log)'

check fuzz_finding '
  run_suite "unit and program tests" -- quiet_ctest -R "^pass_a$"
  run_suite fuzz -- fuzz_table 0 0 1' 1 \
  'Summary: unit and program tests 1 passed (N s); fuzz FAILED (exit 1): 3 targets, 150000 inputs, 1 with findings (dos_path_fuzz 1, log build/fuzz/dos_path_fuzz.log) (N s); FAILED: fuzz (output in LOGS/fuzz.log)'

check fuzz_target_ended_badly '
  run_suite fuzz -- fuzz_table 0 0 0 1 0 0' 1 \
  'Summary: fuzz FAILED (exit 1): 3 targets, 150000 inputs, 1 with findings (kolvex_title_fuzz exit 1, log build/fuzz/kolvex_title_fuzz.log) (N s); FAILED: fuzz (output in LOGS/fuzz.log)'

# What an earlier run left is not counted again.
suite_logs="$work/logs/stale" bash -c "source '$work/prelude'; run_suite fuzz -- fuzz_table 0 0 0" >/dev/null
check stale '
  run_suite fuzz -- bash -c "exit 1"' 1 \
  'Summary: fuzz FAILED (exit 1): no test counted (N s); FAILED: fuzz (output in LOGS/fuzz.log)'

# The page's runner reports its cases one by one (tests/web/run_tests.sh).
out=$(suite_logs="$work/logs/units" bash -c "source '$work/prelude'; run_suite units -- quiet_ctest -R '^web_units$'; suite_summary" 2>&1) ||
  fault "the page's unit tests did not pass: $out"
[[ $(tail -n 1 <<<"$out") =~ ^Summary:\ units\ ([0-9]+)\ passed\ \(web_units\ as\ ([0-9]+)\ cases\; ]] &&
  [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] && [ "${BASH_REMATCH[1]}" -gt 1 ] ||
  fault "web_units is not counted by its cases: $(tail -n 1 <<<"$out")"

# A report cut short is a failure, not nothing.
out=$(suite_logs="$work/logs/cut" bash -c "source '$work/prelude'
  run_suite e2e -- bash -c 'printf \"<testsuite><testcase name=\" >\"\$KOLVEX_RESULTS_DIR/ctest.xml\"'; suite_summary" 2>&1) &&
  fault "a report cut short passed: $out"
[[ $(tail -n 1 <<<"$out") == "Summary: e2e FAILED: 0 passed, 1 failed (failed: ctest.xml (unreadable: "* ]] ||
  fault "a report cut short is not a failed case: $(tail -n 1 <<<"$out")"

# Each suite's output is shown as it runs and kept whole, in a log named
# after the suite.
kept=$(
  suite_logs="$work/logs/kept"
  source "$root/scripts/test_suites.sh"
  run_suite "One suite" -- bash -c 'echo to stdout; echo to stderr >&2; exit 3'
)
[ "$kept" = $'to stdout\nto stderr' ] || fault "the suite's output is not shown: '$kept'"
[ "$(cat "$work/logs/kept/one-suite.log" 2>&1)" = $'to stdout\nto stderr' ] || fault "the suite's log is not kept whole as one-suite.log"

[ "$fail" -eq 0 ] && echo "summary: every case as expected"
exit "$fail"
