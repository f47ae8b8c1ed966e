#!/usr/bin/env bash
# KOLVEX.EXE's figures do not depend on where DOS loads it. FreeDOS under
# QEMU without -icount, where QEMU translates the guest's code and every
# store into a page that holds translated code takes a slow path, with the
# memory manager JEMMEX, so that KOLVEX.EXE loads low, over memory where the
# shell ran: in one boot, two precise runs at each of six load addresses, a
# resident pad of 64 paragraphs (kolpad.S) moving it up between them. Each
# layout's median of lines 7 to 12 and 14 is within a factor of 1.5 of every
# other layout's (one layout's runs spread by under 6% here; with the
# blocks where DOS happened to put them, line 10 read 15 times less at some
# addresses than at others).
#
#   load_address_test.sh IMAGE_DIR
#
# IMAGE_DIR holds KOLVEX.EXE (build/dos). The FreeDOS boot floppy is
# FREEDOS_IMG or ../shared/freedos/FREEDOS.IMG, the manager JEMMEX_EXE or
# ../shared/jemm/JEMMEX.EXE beside the project. Without them or a tool the
# test fails under CI=true and is skipped elsewhere (exit 77); without the
# DOS build it is skipped. QEMU runs on the host's time here: registered to
# run alone.
set -euo pipefail
export LC_ALL=C
images=$(realpath -m "${1:?usage: load_address_test.sh IMAGE_DIR}")
here="$(cd "$(dirname "$0")" && pwd)"
skip=77
unavailable() {
  if [ "${CI:-}" = true ]; then
    echo "FAULT: $*; under CI=true the FreeDOS tests must run" >&2
    exit 1
  fi
  echo "$*: skipped"
  exit $skip
}
source "$here/kolvex_boots.sh"   # freedos_floppy, com1_level
source "$here/load_layouts.sh"   # jemmex_floppy, kolpad_com, load_layouts_boot
missing=$(load_layouts_missing)
[ -z "$missing" ] || unavailable "$missing"
[ -f "$images/KOLVEX.EXE" ] || { echo "no DOS build in $images: skipped"; exit $skip; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
layouts=6
runs=2
if ! load_layouts_boot "$work" "$images" "$layouts" "$runs"; then
  echo "COM1:"; cat "$work/COM1.LOG" 2>/dev/null || true
  exit 1
fi
echo "precise figures, the median of $runs runs at each load address (FreeDOS, JEMMEX, QEMU without -icount):"
if ! python3 "$here/load_layouts.py" "$work/KOLVEX.RPT" "$work/COM1.LOG" "$layouts" "$runs" --limit 1.5; then
  echo "COM1:"; cat "$work/COM1.LOG"
  exit 1
fi
echo "load_address: passed"
