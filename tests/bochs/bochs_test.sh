#!/usr/bin/env bash
# The DOS programs end to end on FreeDOS under Bochs, the second exactly
# timed machine beside QEMU's -icount (run_bochs.js).
#
#   bochs_test.sh CASE IMAGE_DIR REPORT_COMPARE
#
# IMAGE_DIR holds KOLVEX.EXE (build/dos); REPORT_COMPARE is the host tool
# that checks a report and the screen after the run against the virtual PC
# configured as the FreeDOS machine. The FreeDOS boot floppy is FREEDOS_IMG,
# or ../shared/freedos/FREEDOS.IMG beside the project. Without a floppy,
# Bochs (or its BIOS, VGA BIOS or text display) the case fails under
# CI=true (a CI run that skipped them would prove nothing) and is skipped
# elsewhere (exit 77); without the DOS build it is skipped.
set -euo pipefail
export LC_ALL=C  # the files are code page 437 bytes, not UTF-8
case_name=$1
images=$(realpath -m "$2")
compare=${3:-}
here="$(cd "$(dirname "$0")" && pwd)"
skip=77

UNAVAILABLE_TESTS="the Bochs tests"
source "$here/../support/skips.sh"  # unavailable
source "$here/../freedos/kolvex_boots.sh"  # freedos_floppy, com1_level, kolvex_boot
floppy=$(freedos_floppy)
[ -f "$floppy" ] || unavailable "no FreeDOS boot floppy at $floppy (set FREEDOS_IMG to one, see docs/real-dos.md)"
command -v bochs >/dev/null || unavailable "bochs is not installed (scripts/setup.sh)"
for f in /usr/share/bochs/BIOS-bochs-latest:bochsbios /usr/share/bochs/VGABIOS-lgpl-latest:vgabios; do
  [ -f "${f%:*}" ] || unavailable "no ${f%:*} (Debian package ${f#*:}, scripts/setup.sh)"
done
[ -n "$(find /usr/lib -path '*bochs/plugins/libbx_term*' 2>/dev/null | head -1)" ] ||
  unavailable "Bochs's text display is not installed (Debian package bochs-term, scripts/setup.sh)"
for tool in mcopy node python3; do
  command -v "$tool" >/dev/null || unavailable "$tool is not installed (scripts/setup.sh)"
done
[ -f "$images/KOLVEX.EXE" ] || { echo "no DOS build in $images: skipped"; exit $skip; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
fault() { echo "FAULT: $*"; fail=1; }

# Bochs's clock starts here, and the virtual PC's twin with it.
clock=2024-02-29T13:05:09
c="$work/C.IMG"
"$here/../dos/make_disk.sh" "$c" 10
put() { mcopy -o -i "$c@@32256" "$@"; }
get() { mcopy -n -i "$c@@32256" "::$1" "$2"; }
put "$images/KOLVEX.EXE" ::
batch() { printf '%s\r\n' "$@" >"$work/RUN.BAT"; }
bochs_run() {
  node "$here/run_bochs.js" -t 60 --floppy "$floppy" --rtc "$clock" --hd "$c" "$@" \
    --screen "$work/SCREEN.BIN" --serial "$work/COM1.LOG" "$work/RUN.BAT"
}
expect_level() {
  local got
  got=$(com1_level "$work/COM1.LOG" "$1")
  [ "$got" = "$2" ] || fault "$1: ERRORLEVEL '${got:-none}', $2 expected"
}
source "$here/../dos/report_records.sh"  # expect_record, report_row, named_records, timing_marks, record_copy

case "$case_name" in
kolvex_report)
  # The FreeDOS case's titled run on Bochs: a title typed and edited, Enter
  # and the closing key from a key file. The record and the screen after
  # the run are the virtual PC's as the FreeDOS machine (Bochs's BIOS shows
  # the same survey as SeaBIOS), all but the figures and times.
  printf 'FreeDOS 7.10, Bochs 2.7 ipsXY\b\b\0\113\0\115\0\107f\0\117\r ' >"$work/TITLE.KEY"
  put "$work/TITLE.KEY" ::
  batch 'C:' 'CLS' 'KOLVEX.EXE < TITLE.KEY' 'CALL A:\LEVEL.BAT RUN1'
  bochs_run
  expect_level RUN1 0
  rpt="$work/KOLVEX.RPT"
  get KOLVEX.RPT "$rpt" || { fault "no KOLVEX.RPT"; exit 1; }
  expect_record "$rpt" 'freeDOS 7.10, Bochs 2.7 ips'
  "$compare" "$rpt" "$work/TITLE.KEY" freedos "$clock" "$work/SCREEN.BIN" ||
    fault "the report or the screen differs from the virtual PC's"
  # DOS's clock is Bochs's, started at 1:05:09 pm (its BIOS takes some 5 s
  # of the machine's time to boot).
  for pattern in 'Start +1:05:(09|[1-5][0-9]) pm' 'Stop +1:05:(09|[1-5][0-9]) pm'; do
    report_row "$rpt" "$t" 21 | grep -qaE "$pattern" || fault "row 21 has no time after ${pattern%% *} from 1:05:09 pm on"
  done
  mips=$(report_row "$rpt" "$t" 21 | sed -nE 's/.* ([0-9]+\.[0-9]{3})  MIpS.*/\1/p')
  echo "instruction rate on Bochs at 31.25 million instructions a second: $mips MIpS"
  if [ -z "$mips" ] || ! awk -v m="$mips" 'BEGIN { exit !(m >= 31.0 && m <= 31.25) }'; then
    fault "instruction rate '$mips' MIpS, 31.0 to 31.25 expected"
  fi
  ;;

kolvex_precise)
  # A default and a precise run in one boot (default first: after a precise
  # run Bochs's timer raises IRQ 0 at half the rate, see run_bochs.js), the
  # same boot twice side by side: the precise run's figures marked '=', the
  # default record the virtual PC's, and the two boots' reports byte for
  # byte the same, times and figures included: a Bochs run is repeatable.
  for b in 1 2; do
    (
      kolvex_boot "$work/boot$b" bochs:31250000 "$images" --rtc "$clock" "D:D5" "P:P5" >"$work/boot$b.log" 2>&1
    ) &
    eval "pid$b=\$!"
  done
  wait "$pid1" || { cat "$work/boot1.log"; fault "the first boot failed"; }
  wait "$pid2" || { cat "$work/boot2.log"; fault "the second boot failed"; }
  [ "$fail" -eq 0 ] || exit 1
  rpt="$work/boot1/KOLVEX.RPT"
  named_records "$rpt" D5 P5
  timing_marks D5 P5
  record_copy D5 "$work/D5.RPT"
  printf 'D5\r ' >"$work/D5.KEY"
  "$compare" "$work/D5.RPT" "$work/D5.KEY" freedos "$clock" || fault "the default record differs from the virtual PC's"
  cmp "$rpt" "$work/boot2/KOLVEX.RPT" || fault "two boots of the same runs wrote different reports"
  ;;

agreement)
  # Bochs and QEMU at 125, 31.25 and 7.8125 million instructions a second,
  # six boots side by side: each machine's lines 7 to 12 and 14 against what
  # the code must give there, and the two machines against each other
  # (scripts/fidelity/bochs_agreement.sh). Under scripts/fidelity/all.sh,
  # whose whole_runs.sh runs this suite, the script must not add its figures
  # to all.sh's table.
  for tool in qemu-system-i386 gdb objdump; do
    command -v "$tool" >/dev/null || unavailable "$tool is not installed (scripts/setup.sh)"
  done
  env -u FIDELITY_TABLE DOS_BUILD="$images" "$here/../../scripts/fidelity/bochs_agreement.sh" ||
    fault "Bochs and QEMU do not agree with the code or with each other"
  ;;

runner_ends)
  # The runner ends Bochs by its pid: at its time limit (124, the screen
  # shown) and when it is stopped itself (SIGTERM: 143); Bochs is gone
  # after both, and a disk image it had open takes the next boot.
  batch 'ECHO Waiting for ever' 'A:\HOLD.COM'
  bochs_gone() {
    local pid
    pid=$(sed -nE 's/.*Bochs \(process ([0-9]+)\) ended$/\1/p' "$1")
    [ -n "$pid" ] || { fault "$2: the runner did not name Bochs's process: $(cat "$1")"; return; }
    if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; fault "$2: Bochs (process $pid) still ran after the runner"; fi
  }
  rc=0
  node "$here/run_bochs.js" -t 6 --floppy "$floppy" --hd "$c" "$work/RUN.BAT" 2>"$work/err" || rc=$?
  [ "$rc" -eq 124 ] || fault "the runner exited $rc at its time limit, 124 expected"
  grep -q 'did not finish the batch file within 6 s' "$work/err" || fault "the runner did not say it gave up: $(cat "$work/err")"
  grep -q '^Waiting for ever$' "$work/err" || fault "the runner did not show the screen"
  bochs_gone "$work/err" "time limit"
  # Stopped while the batch waits: the pid from the process table, the
  # runner's child's child (pty_run.py's), bochs-bin (Debian's bochs is a
  # script that executes it).
  children() {  # PID NAME: the children of PID, or those named NAME
    local stat
    for stat in /proc/[0-9]*/stat; do
      read -r -a f <"$stat" 2>/dev/null || continue
      [ "${f[3]}" = "$1" ] && { [ -z "${2:-}" ] || [ "${f[1]}" = "($2)" ]; } && echo "${f[0]}"
    done
    return 0
  }
  node "$here/run_bochs.js" -t 60 --floppy "$floppy" --hd "$c" "$work/RUN.BAT" 2>"$work/err2" &
  runner=$!
  pid=
  for _ in $(seq 100); do
    for helper in $(children "$runner"); do pid=$(children "$helper" bochs-bin); done
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || fault "no Bochs under the runner"
  sleep 1
  kill -TERM "$runner"
  rc=0
  wait "$runner" || rc=$?
  [ "$rc" -eq 143 ] || fault "the runner exited $rc after SIGTERM, 143 expected"
  sleep 0.5
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; fault "Bochs (process $pid) still ran after SIGTERM to the runner"; fi
  # A disk Bochs was killed on takes the next boot (no lock left behind).
  batch 'ECHO done >COM1'
  bochs_run || fault "the runner failed on the disk of the runs before"
  grep -q '^done' "$work/COM1.LOG" || fault "the boot after them did not run its batch"
  ;;

*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac

if [ "$fail" -ne 0 ]; then
  echo "COM1:"; cat "$work/COM1.LOG" 2>/dev/null || true
  exit 1
fi
echo "$case_name: passed"
