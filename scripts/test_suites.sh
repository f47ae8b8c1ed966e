# The suites of scripts/test.sh: each run with its output shown and kept,
# then one line with every suite's counts and the verdict. Sourced, not run.
#
#   run_suite NAME [--group LABEL REGEX]... -- COMMAND...
#       runs COMMAND (a ctest run, or a script that runs ctest or the fuzz
#       targets), its output shown and kept in $suite_logs; a suite that
#       fails does not stop the caller, the summary reports it. Each group
#       counts apart the tests whose names match REGEX (awk), by LABEL.
#   suite_summary
#       prints the line; returns 0 when every suite passed, else 1. A suite
#       passed when it ended with 0, counted at least one test or fuzz target
#       and no failure; skipped tests are shown, not failed.
suite_logs=${suite_logs:-build/test-logs}
suite_names=()
suite_status=()
suite_seconds=()
suite_groups=()

run_suite() {
  local name=$1 groups='' errexit=''
  shift
  while [ "${1:-}" = --group ]; do
    groups+="$2=$3"$'\n'
    shift 3
  done
  [ "${1:-}" = -- ] && shift
  local log="$suite_logs/${#suite_names[@]}.log" start=$SECONDS
  mkdir -p "$suite_logs"
  # The suite's failure is the summary's to report, not a reason to stop.
  [[ $- == *e* ]] && errexit=1
  set +e
  "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  [ -n "$errexit" ] && set -e
  suite_names+=("$name")
  suite_status+=("$rc")
  suite_seconds+=($((SECONDS - start)))
  suite_groups+=("$groups")
}

# suite_counts LOG GROUPS: "FAILURES<TAB>COUNTS<TAB>GROUPS" from the suite's
# log: ctest's result lines ("12/40 Test #7: name ...   Passed"), or the
# table of scripts/fuzz.sh. FAILURES is the number of failed tests or of
# fuzz targets with findings, or "none" when the log shows no finished run;
# GROUPS the counts of each group, "; " between them.
suite_counts() {
  awk -v groups="$2" '
    function counts(p, f, s,   t) {
      t = p " passed"
      if (f) t = t ", " f " failed"
      if (s) t = t ", " s " skipped"
      return t
    }
    BEGIN {
      ngroups = split(groups, g, "\n")
      for (i = 1; i <= ngroups; i++) {
        at = index(g[i], "=")
        if (!at) { ngroups = i - 1; break }
        label[i] = substr(g[i], 1, at - 1)
        pattern[i] = substr(g[i], at + 1)
      }
    }
    /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
      name = $0
      sub(/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: /, "", name)
      sub(/ .*/, "", name)
      if ($0 ~ / Passed +[0-9.]+ sec/) s = "p"
      else if ($0 ~ /\*\*\*Skipped /) s = "s"
      else s = "f"
      n[s]++
      tests++
      for (i = 1; i <= ngroups; i++) if (name ~ pattern[i]) in_group[i, s]++
    }
    /^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+/ { summaries++ }
    /^No tests were found/ { summaries++ }
    /^target +seconds +executions/ { table = 1; next }
    table && $1 ~ /_fuzz$/ {
      targets++
      if ($3 ~ /^[0-9]+$/) inputs += $3
      found = $6
      if (found == "exit") found = "exit " $7
      if (found != "0") { dirty++; which = which (which ? ", " : "") $1 " " found }
    }
    END {
      if (targets) {
        text = targets " targets, " inputs " inputs, "
        text = text (dirty ? dirty " with findings (" which ")" : "no findings")
        printf "%d\t%s\t\n", dirty, text
      } else if (summaries) {
        text = counts(n["p"] + 0, n["f"] + 0, n["s"] + 0)
        for (i = 1; i <= ngroups; i++) {
          p = in_group[i, "p"] + 0; f = in_group[i, "f"] + 0; s = in_group[i, "s"] + 0
          part = (f || s) ? label[i] " " counts(p, f, s) : label[i] " " p
          detail = detail (detail ? "; " : "") part
        }
        printf "%s\t%s\t%s\n", (tests ? n["f"] + 0 : "none"), text, detail
      } else {
        printf "none\t\t\n"
      }
    }' "$1"
}

suite_summary() {
  local i line='' failed='' failures part detail
  for i in "${!suite_names[@]}"; do
    IFS=$'\t' read -r failures part detail < <(suite_counts "$suite_logs/$i.log" "${suite_groups[$i]}")
    if [ "$failures" = none ]; then
      part="FAILED (exit ${suite_status[$i]}): no test counted"
    elif [ "${suite_status[$i]}" != 0 ]; then
      part="FAILED (exit ${suite_status[$i]}): $part"
    elif [ "$failures" != 0 ]; then
      part="FAILED: $part"
    fi
    [[ $part != FAILED* ]] || failed+="${failed:+, }${suite_names[$i]}"
    line+="${line:+; }${suite_names[$i]} $part (${detail:+$detail; }${suite_seconds[$i]} s)"
  done
  if [ ${#suite_names[@]} -eq 0 ]; then
    line="no suite ran"
    failed=all
  fi
  echo
  if [ -n "$failed" ]; then
    echo "Summary: $line; FAILED: $failed (output in $suite_logs)"
    return 1
  fi
  echo "Summary: $line; all passed"
}
