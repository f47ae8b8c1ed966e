#!/usr/bin/env bash
# docs/figures.md's section of the fidelity checks: every figure that
# scripts/fidelity/all.sh measures (it builds the host and DOS programs
# first), with the check that measures it. Their evidence goes to standard
# error. Needs what all.sh needs (valgrind, dosbox, binutils, python3, and
# for the QEMU part qemu-system-x86, mtools, nodejs, gdb and the FreeDOS
# boot floppy); fails as all.sh fails, naming the part.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/figures/lib/fragment.sh"
FIDELITY_TABLE=$(mktemp)
trap 'rm -f "$FIDELITY_TABLE"' EXIT
export FIDELITY_TABLE
status=0
"$root/scripts/fidelity/all.sh" >&2 || status=$?
if [ "$status" -ne 0 ]; then
  echo "scripts/fidelity/all.sh failed (exit $status); its last table names the part that failed" >&2
  exit "$status"
fi
fragment_title "The fidelity checks" \
  "What each check of \`scripts/fidelity/all.sh\` measured; [fidelity.md](fidelity.md) says what each shows and why."
fragment_table
fragment_rows "$FIDELITY_TABLE"
