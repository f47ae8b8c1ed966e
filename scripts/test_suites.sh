# The suites of scripts/test.sh: each run with its output shown and kept,
# then one line with every suite's counts and the verdict. Sourced, not run.
#
#   run_suite NAME -- COMMAND...
#       runs COMMAND with its output shown and kept whole in
#       $suite_logs/<name>.log (the name in lower case, a dash for each run
#       of other characters: end-to-end-tests.log). COMMAND leaves what it
#       counted in the folder KOLVEX_RESULTS_DIR names ($suite_logs/<name>/,
#       emptied first): JUnit reports (*.xml) and scripts/fuzz.sh's table
#       (fuzz.tsv). A suite that fails does not stop the caller; the
#       summary reports it.
#   suite_ctest ARGS...
#       ctest ARGS with its JUnit report in KOLVEX_RESULTS_DIR, for COMMAND.
#   suite_summary
#       prints the line (scripts/suite_summary.py reads the folders);
#       returns 0 when every suite passed, else 1.
suite_logs=${suite_logs:-build/test-logs}
suite_runs=()
suite_summary_program="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/suite_summary.py"

run_suite() {
  local name=$1 errexit=''
  shift
  [ "${1:-}" = -- ] && shift
  local slug
  slug=$(tr '[:upper:]' '[:lower:]' <<<"$name" | tr -cs 'a-z0-9' '-' | sed 's/^-*//; s/-*$//')
  local log="$suite_logs/$slug.log" results="$suite_logs/$slug" start=$SECONDS
  rm -rf "$results"
  mkdir -p "$results"
  results=$(cd "$results" && pwd)
  # The suite's failure is the summary's to report, not a reason to stop.
  [[ $- == *e* ]] && errexit=1
  set +e
  (export KOLVEX_RESULTS_DIR="$results"; "$@") 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  [ -n "$errexit" ] && set -e
  suite_runs+=("$name" "$rc" $((SECONDS - start)) "$log" "$results")
}

suite_ctest() { ctest "$@" --output-junit "$KOLVEX_RESULTS_DIR/ctest.xml"; }

suite_summary() { python3 "$suite_summary_program" "${suite_runs[@]}"; }
