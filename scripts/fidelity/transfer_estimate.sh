#!/usr/bin/env bash
# Whether the transfer alone can be told from a tick figure. A timed test's
# interval holds its start click as well as its transfer; the click is a fixed
# countdown, so its length is its instructions (counted by dos_walk.py's walk
# of startSignal in KOLVEX.ELF) over line 14's instruction rate. The
# estimate of the transfer alone is its line's numerator over the interval's
# ticks less half a tick (the interval ends at the first edge after the work,
# up to a tick later) less the click, for a composite each of its tests'.
# Prints, for the tick references at each DOSBox setting, that estimate
# beside the precise reference at the same setting, their ratio, and the
# range the ticks allow for the transfer alone with whether the precise
# figure lies in it; then how many figures come within 5% at each setting.
#
#   scripts/fidelity/transfer_estimate.sh
#
# Reads tools/report/references/DOSBOX.RPT and DOSBOX_PRECISE.RPT through the
# host build's kolvex-report; needs the DOS build, objdump and python3.
source "$(dirname "$0")/common.sh"
need_host kolvex-report
need_dos
need_tool objdump binutils
need_tool python3 python3

source "$fidelity_root/scripts/pc_constant.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
objdump -d -M i8086 --no-show-raw-insn -C "$DOS_BUILD/KOLVEX.ELF" >"$work/kolvex.s"
references=$fidelity_root/tools/report/references
"$HOST_BUILD/kolvex-report" --json "$references/DOSBOX.RPT" >"$work/ticks.json"
"$HOST_BUILD/kolvex-report" --json "$references/DOSBOX_PRECISE.RPT" >"$work/precise.json"
python3 "$(dirname "$0")/transfer_estimate.py" "$work/kolvex.s" "$DOS_BUILD/KOLVEX.EXE" \
  "$(pc_constant TimerControlPort)" "$(pc_constant TimerChannel0Port)" "$(pc_constant TickCountOff)" \
  "$fidelity_root/bench/report_record.h" "$work/ticks.json" "$work/precise.json"
