#!/usr/bin/env bash
# KOLVEX.EXE's figures do not depend on where DOS loads it. Two cases:
#
#   speed   FreeDOS under QEMU without -icount, where QEMU translates the
#           guest's code and every store into a page that holds translated
#           code takes a slow path, with the memory manager JEMMEX, so that
#           KOLVEX.EXE loads low, over memory where the shell ran: in one
#           boot, two precise runs at each of six load addresses, a resident
#           pad of 64 paragraphs (kolpad.S) moving it up between them. Each
#           layout's median of lines 7 to 12 and 14 is within a factor of
#           1.5 of every other layout's (one layout's runs spread by a few
#           percent here; with the blocks where DOS happened to put them,
#           line 10 read 15 times less at some addresses than at others).
#   layout  FreeDOS under QEMU at -icount 5 without a manager, so that the
#           memory of a run that ended stays as it was: at three load
#           addresses (0, 1 and 2 pads, one boot each), where TransferBuffer
#           and CopyTarget lie after the run, from QEMU's memory through
#           gdb (kolvex_placement.py): each starts a 4 KiB page, the bytes
#           skipped to get there and the rest of the copy area are zero.
#
#   load_address_test.sh CASE IMAGE_DIR
#
# IMAGE_DIR holds KOLVEX.EXE and KOLVEX.MAP (build/dos). The FreeDOS boot
# floppy is FREEDOS_IMG or ../shared/freedos/FREEDOS.IMG, the manager
# JEMMEX_EXE or ../shared/jemm/JEMMEX.EXE beside the project. Without them
# or a tool the case fails under CI=true and is skipped elsewhere (exit 77);
# without the DOS build it is skipped. The speed case runs on the host's
# time: registered to run alone.
set -euo pipefail
export LC_ALL=C
usage='usage: load_address_test.sh speed|layout IMAGE_DIR'
case_name=${1:?$usage}
images=$(realpath -m "${2:?$usage}")
here="$(cd "$(dirname "$0")" && pwd)"
skip=77
UNAVAILABLE_TESTS="the FreeDOS tests"
source "$here/../support/skips.sh"  # unavailable
source "$here/kolvex_boots.sh"   # freedos_floppy, com1_level
source "$here/load_layouts.sh"   # jemmex_floppy, kolpad_com, load_layouts_boot
missing=$(load_layouts_missing)
[ -z "$missing" ] || unavailable "$missing"
[ "$case_name" = speed ] || command -v gdb >/dev/null || unavailable "gdb is not installed (scripts/setup.sh)"
[ -f "$images/KOLVEX.EXE" ] && [ -f "$images/KOLVEX.MAP" ] || { echo "no DOS build in $images: skipped"; exit $skip; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0

case "$case_name" in
speed)
  layouts=6
  runs=2
  if ! load_layouts_boot "$work" "$images" "$layouts" "$runs"; then
    echo "COM1:"; cat "$work/COM1.LOG" 2>/dev/null || true
    exit 1
  fi
  echo "precise figures, the median of $runs runs at each load address (FreeDOS, JEMMEX, QEMU without -icount):"
  python3 "$here/load_layouts.py" "$work/KOLVEX.RPT" "$work/COM1.LOG" "$layouts" "$runs" --limit 1.5 || fail=1
  [ "$fail" -eq 0 ] || { echo "COM1:"; cat "$work/COM1.LOG"; }
  ;;

layout)
  kolpad_com "$work/KOLPAD.COM" || { echo "FAULT: kolpad.S did not assemble"; exit 1; }
  printf '\033 ' >"$work/ESC.KEY"  # Esc: the tests run, no report
  pids=()
  for pads in 0 1 2; do
    dir="$work/p$pads"
    mkdir "$dir"
    "$here/../dos/make_disk.sh" "$dir/C.IMG" 10
    mcopy -o -i "$dir/C.IMG@@32256" "$images/KOLVEX.EXE" "$work/KOLPAD.COM" "$work/ESC.KEY" ::
    lines=('C:')
    for _ in $(seq 1 "$pads"); do lines+=('KOLPAD.COM 64'); done
    lines+=('KOLPAD.COM >COM1' 'KOLVEX.EXE < ESC.KEY' 'CALL A:\LEVEL.BAT RUN')
    printf '%s\r\n' "${lines[@]}" >"$dir/RUN.BAT"
    printf '%s\n' 'set pagination off' "dump binary memory $dir/MEM.BIN 0 0xA0000" >"$dir/dump.gdb"
    node "$here/run_freedos.js" -t 120 --floppy "$(freedos_floppy)" --icount 5 --hd "$dir/C.IMG" \
      --serial "$dir/COM1.LOG" --gdb "$dir/dump.gdb" "$dir/gdb.log" "$dir/RUN.BAT" >"$dir/run.log" 2>&1 &
    pids+=($!)
  done
  for pads in 0 1 2; do
    dir="$work/p$pads"
    wait "${pids[$pads]}" || { cat "$dir/run.log" "$dir/gdb.log" 2>/dev/null; echo "FAULT: the boot with $pads pads failed"; fail=1; continue; }
    level=$(com1_level "$dir/COM1.LOG" RUN)
    [ "$level" = 0 ] || { echo "FAULT: $pads pads: the run ended with level '${level:-none}'"; fail=1; continue; }
    seg=$(sed -nE 's/^LOAD ([0-9A-F]{4})\r?$/\1/p' "$dir/COM1.LOG")
    [ -n "$seg" ] || { echo "FAULT: $pads pads: no LOAD line on COM1"; fail=1; continue; }
    echo "$pads pads:"
    python3 "$here/kolvex_placement.py" "$dir/MEM.BIN" "$images/KOLVEX.MAP" "$seg" >"$dir/placement.txt" || fail=1
    sed 's/^/  /' "$dir/placement.txt"
  done
  ;;

*)
  echo "$usage" >&2
  exit 2
  ;;
esac

[ "$fail" -eq 0 ] || exit 1
echo "load_address $case_name: passed"
