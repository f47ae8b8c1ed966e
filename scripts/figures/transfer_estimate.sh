#!/usr/bin/env bash
# docs/figures.md's section of scripts/fidelity/transfer_estimate.sh: how
# near an estimate of the transfer alone, from a tick reference, comes to the
# precise reference at the same DOSBox setting. Needs what that script
# needs (the host and DOS builds, objdump, python3).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/figures/lib/fragment.sh"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$root/scripts/fidelity/transfer_estimate.sh" >"$out"
grep -v '^ROW' "$out" >&2
fragment_title "The transfer alone, estimated from the ticks" \
  "A tick figure's interval holds the start click as well as the transfer; the estimate takes the click (its instructions over line 14's rate) and half a tick away ([reading-reports.md](reading-reports.md#comparing-runs), \"What a range is of\")."
fragment_table
grep '^ROW' "$out" | while IFS=$'\t' read -r _ figure value; do
  fragment_row "$figure" "$value" "scripts/fidelity/transfer_estimate.sh"
done
