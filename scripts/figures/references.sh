#!/usr/bin/env bash
# docs/figures.md's section of the reference records that kolvex-report
# --references carries (tools/report/references): each record's figures,
# lines 1 to 14, as kolvex-report reads them. Needs the host build's
# kolvex-report and python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/figures/lib/fragment.sh"
report=$root/build/host/kolvex-report
[ -x "$report" ] || { echo "no $report: build the host programs first (cmake --preset host && cmake --build --preset host)" >&2; exit 2; }
command -v python3 >/dev/null || { echo "python3 is not installed (Debian package python3)" >&2; exit 2; }
fragment_title "The reference records" \
  "The records \`kolvex-report --references\` shows beside a user's runs, made by \`scripts/make_references.sh\` on the date each gives; lines 1 to 13 in kB/s, line 14 in MIpS ([reading-reports.md](reading-reports.md#comparing-runs))."
fragment_table
for file in "$root"/tools/report/references/*.RPT; do
  rel=${file#"$root"/}
  "$report" --json "$file" | python3 -c '
import json, sys
for run in json.load(sys.stdin)["runs"]:
    by_line = {f["line"]: f["shown"] for f in run["figures"]}
    title, date = run["title"], " ".join(run["date"].split()[:4])
    print(f"{title} ({date}), lines 1 to 14\t" + " / ".join(by_line[n] for n in range(1, 15)))
' | while IFS=$'\t' read -r figure value; do
    fragment_row "$figure" "$value" "build/host/kolvex-report $rel"
  done
done
