#!/usr/bin/env bash
# Whether the transfer alone can be told from a tick figure. A timed test's
# interval holds its start click as well as its transfer; the click is a fixed
# countdown, so its length is its instructions (counted here by stepping
# startSignal's code in KOLVEX.EXE) over line 14's instruction rate. The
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in _ZN5bench11startSignalEv _ZN5bench12_GLOBAL__N_19countDownEj; do
  read -r start size < <(dos_function "$DOS_BUILD/KOLVEX.MAP" "$f")
  [ -n "${start:-}" ] || { echo "no $f in $DOS_BUILD/KOLVEX.MAP" >&2; exit 2; }
  dos_disassemble "$DOS_BUILD/KOLVEX.EXE" "$start" "$size" >>"$work/click.txt"
done
references=$fidelity_root/tools/report/references
"$HOST_BUILD/kolvex-report" --json "$references/DOSBOX.RPT" >"$work/ticks.json"
"$HOST_BUILD/kolvex-report" --json "$references/DOSBOX_PRECISE.RPT" >"$work/precise.json"
python3 "$(dirname "$0")/transfer_estimate.py" "$work/click.txt" \
  "$(dos_function "$DOS_BUILD/KOLVEX.MAP" _ZN5bench11startSignalEv | cut -d' ' -f1)" \
  "$fidelity_root/bench/report_record.h" "$work/ticks.json" "$work/precise.json"
