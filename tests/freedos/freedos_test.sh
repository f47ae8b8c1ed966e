#!/usr/bin/env bash
# The DOS programs end to end on a real DOS: FreeDOS on QEMU.
#
#   freedos_test.sh CASE IMAGE_DIR REPORT_COMPARE
#
# IMAGE_DIR holds KOLVEX.EXE and KOLSNAP.EXE (build/dos); REPORT_COMPARE is
# the host tool that checks a report and the screen after the run against
# the virtual PC configured as this QEMU machine. The FreeDOS boot floppy is
# FREEDOS_IMG, or ../shared/freedos/FREEDOS.IMG beside the project. Without
# a floppy or QEMU the case fails under CI=true (a CI run that skipped them
# would prove nothing) and is skipped elsewhere (exit 77); without the DOS
# build it is skipped.
set -euo pipefail
export LC_ALL=C  # the files are code page 437 bytes, not UTF-8
case_name=$1
images=$(realpath -m "$2")
compare=${3:-}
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
source "$here/kolvex_boots.sh"  # freedos_floppy, com1_level
floppy=$(freedos_floppy)
[ -f "$floppy" ] || unavailable "no FreeDOS boot floppy at $floppy (set FREEDOS_IMG to one, see docs/real-dos.md)"
command -v qemu-system-i386 >/dev/null || unavailable "qemu-system-i386 is not installed (scripts/setup.sh)"
command -v mcopy >/dev/null || unavailable "mtools is not installed (scripts/setup.sh)"
command -v node >/dev/null || unavailable "node is not installed (scripts/setup.sh)"
[ -f "$images/KOLVEX.EXE" ] && [ -f "$images/KOLSNAP.EXE" ] ||
  { echo "no DOS build in $images: skipped"; exit $skip; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
fault() { echo "FAULT: $*"; fail=1; }

# QEMU's clock starts here, and the virtual PC's twin with it.
clock=2024-02-29T13:05:09
# Drive C: (10 cylinders, 5 MB) with the programs; D: when a case makes one.
c="$work/C.IMG"
d="$work/D.IMG"
"$here/../dos/make_disk.sh" "$c" 10
put() { local disk=$1; shift; mcopy -o -i "$disk@@32256" "$@"; }
get() { mcopy -n -i "$1@@32256" "::$2" "$3"; }
files_on() { mdir -b -i "$1@@32256" "::${2:-}" 2>/dev/null | sed 's|.*/||' || true; }
free_on() { minfo -i "$1@@32256" :: >/dev/null; mdir -i "$1@@32256" :: | sed -nE 's/^ +([0-9 ]+) bytes free$/\1/p' | tr -d ' '; }
put "$c" "$images/KOLVEX.EXE" "$images/KOLSNAP.EXE" ::

# RUN.BAT from lines given as arguments, DOS line ends; the runner adds
# @ECHO OFF before it and its end mark after it.
batch() { printf '%s\r\n' "$@" >"$work/RUN.BAT"; }
# Options: those of run_freedos.js (--hd D.IMG, --floppy-b, --at, --icount).
freedos_run() {
  node "$here/run_freedos.js" -t 60 --floppy "$floppy" --rtc "$clock" --hd "$c" "$@" \
    --screen "$work/SCREEN.BIN" --serial "$work/COM1.LOG" "$work/RUN.BAT"
}
level() { com1_level "$work/COM1.LOG" "$1"; }
expect_level() {
  local got
  got=$(level "$1")
  [ "$got" = "$2" ] || fault "$1: ERRORLEVEL '${got:-none}', $2 expected"
}
source "$here/../dos/report_records.sh"  # report_row, expect_record, snap_header, the records of several runs
# Row r of a screen file (the runner's cells), its characters without
# trailing blanks, and the attributes of every cell.
screen_text() { head -c 4000 "${2:-$work/SCREEN.BIN}" | tail -c +$(( $1 * 160 + 1 )) | head -c 160 | od -An -v -tu1 | tr -s ' \n' ' ' |
  awk '{ for (i = 1; i <= NF; i += 2) printf "%c", ($i == 0 ? 32 : $i); }' | sed 's/ *$//'; }
screen_row() {
  local row
  row=$(screen_text "$1" "${3:-}")
  [ "$row" = "$2" ] || fault "screen row $1 is '$row', '$2' expected"
}
cursor_at() { tail -c 2 "${3:-$work/SCREEN.BIN}" | od -An -tu1 | tr -s ' ' | sed 's/^ //' |
  { read -r r c; [ "$r $c" = "$1 $2" ] || fault "the cursor is at row $r column $c, row $1 column $2 expected"; }; }
# Every cell's attribute on rows FROM to TO is 07h (the blank screen's).
plain_rows() {
  local n
  n=$(head -c 4000 "$work/SCREEN.BIN" | tail -c +$(( $1 * 160 + 1 )) | head -c $(( ($2 - $1 + 1) * 160 )) |
    od -An -v -tx1 -w2 | awk '$2 != "07"' | wc -l)
  [ "$n" -eq 0 ] || fault "$n cells of rows $1 to $2 have an attribute other than 07h"
}

case "$case_name" in
kolvex_report)
  # A title typed and edited (two characters too many rubbed out, Left,
  # Right, Home, the first letter typed over, End), Enter, and the key for
  # the closing prompt. FreeDOS's 08h does not wait at the end of a key file:
  # every key the run reads is in it.
  printf 'FreeDOS 7.10, QEMU icount 5XY\b\b\0\113\0\115\0\107f\0\117\r ' >"$work/TITLE.KEY"
  put "$c" "$work/TITLE.KEY" ::
  batch 'C:' 'CLS' 'KOLVEX.EXE < TITLE.KEY' 'CALL A:\LEVEL.BAT RUN1'
  freedos_run
  expect_level RUN1 0
  rpt="$work/KOLVEX.RPT"
  get "$c" KOLVEX.RPT "$rpt" || { fault "no KOLVEX.RPT"; exit 1; }
  expect_record "$rpt" 'freeDOS 7.10, QEMU icount 5'
  files_on "$c" | grep -qi '^\$KX' && fault "the test file was left behind"
  # Every byte of the record but the figures and times, and every cell of
  # the screen after the run, against the virtual PC as this machine.
  "$compare" "$rpt" "$work/TITLE.KEY" freedos "$clock" "$work/SCREEN.BIN" ||
    fault "the report or the screen differs from the virtual PC's"
  rates=$(for r in 5 6 7 9 10 11 13 14 15 16 17 18 20; do report_row "$rpt" "$t" "$r"; echo; done |
    grep -caE $'\xf7 +[1-9][0-9]{0,2}(,[0-9]{3})? kBytes/Sec' || true)
  [ "$rates" -eq 13 ] || fault "$rates of 13 result rows show a rate in kBytes/Sec"
  # DOS's clock is QEMU's, started at 1:05:09 pm at boot.
  for pattern in 'Start +1:05:(09|[1-5][0-9]) pm' 'Stop +1:05:(09|[1-5][0-9]) pm'; do
    report_row "$rpt" "$t" 21 | grep -qaE "$pattern" || fault "row 21 has no time after ${pattern%% *} from 1:05:09 pm on"
  done
  # QEMU runs exactly 31.25 million instructions a second of its own time:
  # a pass that counts what it executes shows that, less a little for the
  # ticks' phase.
  mips=$(report_row "$rpt" "$t" 21 | sed -nE 's/.* ([0-9]+\.[0-9]{3})  MIpS.*/\1/p')
  echo "instruction rate on QEMU at 31.25 million instructions a second: $mips MIpS"
  if [ -z "$mips" ] || ! awk -v m="$mips" 'BEGIN { exit !(m >= 31.0 && m <= 31.25) }'; then
    fault "instruction rate '$mips' MIpS, 31.0 to 31.25 expected"
  fi
  # The manual shows this machine's two status rows as they stand.
  for r in 2 3; do
    row=$(report_row "$rpt" "$t" "$r" | cut -c2-79 | tr '@' ' ' | sed 's/^ *//; s/ *$//' | iconv -f CP437 -t UTF-8)
    grep -qxF "  $row" "$here/../../docs/kolvex_txt.in" || fault "KOLVEX.TXT does not show the panel's row $r: '$row'"
  done
  ;;

kolvex_bypass)
  # Esc bypasses title and report: none is made where there was none, and
  # an existing one (in OLD, the second run's current directory) stays as
  # it was.
  printf '\033 ' >"$work/ESC.KEY"
  printf 'an older record\r\n' >"$work/before"
  mmd -i "$c@@32256" ::OLD
  put "$c" "$work/ESC.KEY" ::
  put "$c" "$work/before" ::OLD/KOLVEX.RPT
  batch 'C:' 'KOLVEX.EXE < ESC.KEY' 'CALL A:\LEVEL.BAT RUN1' \
    'CD OLD' '..\KOLVEX.EXE < ..\ESC.KEY' 'CALL A:\LEVEL.BAT RUN2' 'CD ..'
  freedos_run
  expect_level RUN1 0
  expect_level RUN2 0
  files_on "$c" | grep -qi '^KOLVEX\.RPT$' && fault "a report was written after Esc"
  get "$c" OLD/KOLVEX.RPT "$work/after" && cmp -s "$work/after" "$work/before" ||
    fault "the existing report was changed after Esc"
  files_on "$c" | grep -qi '^\$KX' && fault "the test file was left behind"
  ;;

kolvex_three_runs)
  # Three runs in one DOS session, each bypassed with Esc. Each gives back
  # the screen it found and prints its line two rows below the last one;
  # the rest of the screen stays blank, attribute 07h.
  printf '\033 ' >"$work/ESC.KEY"
  put "$c" "$work/ESC.KEY" ::
  batch 'C:' 'CLS' 'ECHO Three runs in one session' \
    'KOLVEX.EXE < ESC.KEY' 'CALL A:\LEVEL.BAT RUN1' \
    'KOLVEX.EXE < ESC.KEY' 'CALL A:\LEVEL.BAT RUN2' \
    'KOLVEX.EXE < ESC.KEY' 'CALL A:\LEVEL.BAT RUN3'
  freedos_run
  expect_level RUN1 0
  expect_level RUN2 0
  expect_level RUN3 0
  screen_row 0 'Three runs in one session'
  for r in 1 3 5 $(seq 7 24); do screen_row "$r" ''; done
  for r in 2 4 6; do screen_row $r 'Kolvex termination Level   0'; done
  plain_rows 0 24
  cursor_at 7 0
  ;;

kolvex_precise)
  # KOLVEX=PRECISE with QEMU's timer chip, at 31.25 and at 7.8125 million
  # instructions a second (two boots), each beside a default run. Every
  # transfer and composite figure is marked '='; the precise figures of the
  # moves (lines 7 to 11) follow the machine's speed: a quarter of the
  # instructions a second, a quarter of the figure, within 3%. The default
  # runs still write the default record, the virtual PC's.
  runs="P5 D5 P7 D7"
  for r in $runs; do printf '%s\r ' "$r" >"$work/$r.KEY"; put "$c" "$work/$r.KEY" ::; done
  batch 'C:' 'SET KOLVEX=PRECISE' 'KOLVEX.EXE < P5.KEY' 'CALL A:\LEVEL.BAT P5' \
    'SET KOLVEX=' 'KOLVEX.EXE < D5.KEY' 'CALL A:\LEVEL.BAT D5'
  freedos_run --icount 5
  expect_level P5 0
  expect_level D5 0
  get "$c" KOLVEX.RPT "$work/FIVE.RPT" || { fault "no KOLVEX.RPT at icount 5"; exit 1; }
  mdel -i "$c@@32256" ::KOLVEX.RPT
  batch 'C:' 'SET KOLVEX=precise' 'KOLVEX.EXE < P7.KEY' 'CALL A:\LEVEL.BAT P7' \
    'SET KOLVEX=FAST' 'KOLVEX.EXE < D7.KEY' 'CALL A:\LEVEL.BAT D7'
  freedos_run --icount 7
  expect_level P7 0
  expect_level D7 0
  get "$c" KOLVEX.RPT "$work/SEVEN.RPT" || { fault "no KOLVEX.RPT at icount 7"; exit 1; }
  cat "$work/FIVE.RPT" "$work/SEVEN.RPT" >"$work/KOLVEX.RPT"
  rpt="$work/KOLVEX.RPT"
  # The records one after the other, each titled with its run's name.
  named_records "$rpt" $runs
  timing_marks $runs
  for r in D5 D7; do
    record_copy "$r" "$work/$r.RPT"
    "$compare" "$work/$r.RPT" "$work/$r.KEY" freedos "$clock" || fault "the default record $r differs from the virtual PC's"
  done
  figure_ratios P5 P7 4 D5 D7
  ;;

kolsnap)
  # Ten screen rows under a dated header: a known first row, the default
  # name twice (two records), then a lower-case name in a subfolder.
  mmd -i "$c@@32256" ::SUB
  batch 'C:' 'CLS' 'ECHO Kolsnap takes this row' \
    'KOLSNAP.EXE' 'CALL A:\LEVEL.BAT SNAP1' \
    'KOLSNAP.EXE' 'CALL A:\LEVEL.BAT SNAP2' \
    'KOLSNAP.EXE c:\sub\snap.txt' 'CALL A:\LEVEL.BAT SNAP3'
  freedos_run
  expect_level SNAP1 0
  expect_level SNAP2 0
  expect_level SNAP3 0
  txt="$work/KOLSNAP.TXT"
  get "$c" KOLSNAP.TXT "$txt" || { fault "no KOLSNAP.TXT"; exit 1; }
  [ "$(size_of "$txt")" -eq $((2 * 889)) ] ||
    fault "KOLSNAP.TXT has $(size_of "$txt") bytes, two records of 889 expected"
  # The header's date is QEMU's clock; its time a few seconds after it.
  for at in 0 889; do
    snap_header "$txt" "$at" KOLSNAP.TXT 'Thu Feb 29 2024   at  1:05:' ||
      fault "the record at byte $at does not start with its header and QEMU's date"
    [[ $(tail -c +$((at + 61)) "$txt" | head -c 5) =~ ^[0-5][0-9]\ pm$ ]] &&
      [ "$(tail -c +$((at + 66)) "$txt" | head -c 4 | od -An -tx1)" = " 0d 0a 0d 0a" ] ||
      fault "the header at byte $at does not end in the seconds, pm and CR LF CR LF"
  done
  row0=$(tail -c +$((69 + 1)) "$txt" | head -c 82)
  [ "$row0" = "$(printf '%-80s\r\n' 'Kolsnap takes this row')" ] || fault "row 0 is not the screen's first row: '$row0'"
  files_on "$c" | grep -qi '^SNAP\.TXT$' && fault "SNAP.TXT went to the root, not to SUB"
  snap="$work/SNAP.TXT"
  get "$c" SUB/SNAP.TXT "$snap" || { fault "no SUB\\SNAP.TXT for c:\\sub\\snap.txt"; exit 1; }
  # n = 15: 58 + 15 + 10 rows of 82.
  [ "$(size_of "$snap")" -eq 893 ] || fault "SNAP.TXT has $(size_of "$snap") bytes, 893 expected"
  snap_header "$snap" 0 'C:\SUB\SNAP.TXT' || fault "SNAP.TXT does not name C:\\SUB\\SNAP.TXT in capitals"
  ;;

kolvex_read_only)
  # A report marked read-only on the FAT disk: DOS refuses the open for
  # writing with 5 (access denied) and the create as well; the closing
  # prompt still follows and waits for its key, the figures on the screen
  # (here and in kolvex_report_full); then the run ends with 5, its
  # termination line on the screen it found, the file untouched. The keys
  # are typed at the keyboard, so that the wait is seen: at the end of a
  # key file FreeDOS's 08h would not wait.
  printf 'an older record\r\n' >"$work/before"
  put "$c" "$work/before" ::KOLVEX.RPT
  mattrib -i "$c@@32256" +r ::KOLVEX.RPT
  batch 'C:' 'CLS' 'KOLVEX.EXE' 'CALL A:\LEVEL.BAT RUN1'
  waiting='Press any key to continue'
  freedos_run --at '?' r "$work/TITLE.BIN" --at '? r' ret "$work/TYPED.BIN" --at "$waiting" spc "$work/WAIT.BIN"
  [ -f "$work/WAIT.BIN" ] || fault "the run did not wait at its closing prompt"
  message=$(screen_text 23 "$work/WAIT.BIN")
  [[ $message == *"Writing Benchmark results to C:Kolvex.Rpt ... $waiting"* ]] ||
    fault "the message row at the wait reads '$message'"
  [[ $(screen_text 21 "$work/WAIT.BIN") == *MIpS* ]] || fault "the figures are not on the screen at the wait"
  expect_level RUN1 5
  screen_row 0 ''
  screen_row 1 'Kolvex termination Level   5'
  cursor_at 2 0
  get "$c" KOLVEX.RPT "$work/after" && cmp -s "$work/after" "$work/before" || fault "the read-only report was changed"
  files_on "$c" | grep -qi '^\$KX' && fault "the test file was left behind"
  ;;

kolvex_small_drive)
  # A test drive with room for the algorithm file (1015808 bytes) but not
  # for the buffered one (1998848): D:, 3 cylinders (1.5 MB) of FAT12. The
  # run ends with 103 in line 4 and leaves the test file, as full as the
  # volume allowed; the report on C: is not touched.
  "$here/../dos/make_disk.sh" "$d" 3
  room=$(free_on "$d")
  printf 'Small drive\r ' >"$work/TITLE.KEY"
  printf 'an older record\r\n' >"$work/before"
  put "$c" "$work/TITLE.KEY" ::
  put "$c" "$work/before" ::KOLVEX.RPT
  batch 'C:' 'CLS' 'KOLVEX.EXE D < TITLE.KEY' 'CALL A:\LEVEL.BAT RUN1'
  freedos_run --hd "$d"
  expect_level RUN1 103
  screen_row 1 'Kolvex termination Level 103'
  get "$c" KOLVEX.RPT "$work/after" && cmp -s "$work/after" "$work/before" || fault "the report on C: was changed"
  [ "$(files_on "$d")" = '$KX10B$' ] || fault "D: holds '$(files_on "$d")', the test file \$KX10B\$ alone expected"
  get "$d" '$KX10B$' "$work/left" || { fault "the test file cannot be read back"; exit 1; }
  echo "D: had $room bytes free; the test file left there has $(size_of "$work/left")"
  [ "$(size_of "$work/left")" -eq "$room" ] || fault "the test file has $(size_of "$work/left") bytes, the volume's $room expected"
  [ "$(free_on "$d")" -eq 0 ] || fault "D: has $(free_on "$d") bytes free after the run, 0 expected"
  ;;

kolvex_report_full)
  # The report does not fit: C: (the current drive) has less room than one
  # record, the tests run on a roomy D:. The record stops at the first byte
  # that finds no room; after the closing prompt and its key the run ends
  # with 103; the records before it stay as they were, the new one as far as
  # it went after them.
  "$here/../dos/make_disk.sh" "$d" 6
  printf 'Report full\r ' >"$work/TITLE.KEY"
  title=$'? Report full \r\n\r\n'
  for n in 1 2; do printf 'an older record %s\r\n' "$n"; done >"$work/before"
  put "$c" "$work/TITLE.KEY" ::
  put "$c" "$work/before" ::KOLVEX.RPT
  # A filler takes every free cluster: what is left is the slack of the
  # report's last cluster.
  head -c "$(free_on "$c")" /dev/zero >"$work/FILLER.DAT"
  put "$c" "$work/FILLER.DAT" ::
  [ "$(free_on "$c")" -eq 0 ] || fault "C: still has $(free_on "$c") bytes free after the filler"
  cluster=$(minfo -i "$c@@32256" :: | sed -nE 's/^cluster size: ([0-9]+) sectors$/\1/p')
  room=$(( cluster * 512 - $(size_of "$work/before") % (cluster * 512) ))
  [ "$room" -lt $(( ${#title} + 2052 )) ] || fault "C: has room for $room bytes, less than a record expected"
  batch 'C:' 'CLS' 'KOLVEX.EXE D < TITLE.KEY' 'CALL A:\LEVEL.BAT RUN1'
  freedos_run --hd "$d"
  expect_level RUN1 103
  screen_row 1 'Kolvex termination Level 103'
  get "$c" KOLVEX.RPT "$work/after" || { fault "no KOLVEX.RPT"; exit 1; }
  echo "C: had room for $room bytes; KOLVEX.RPT grew by $(( $(size_of "$work/after") - $(size_of "$work/before") ))"
  head -c "$(size_of "$work/before")" "$work/after" | cmp -s - "$work/before" || fault "the older records were changed"
  [ "$(size_of "$work/after")" -eq $(( $(size_of "$work/before") + room )) ] ||
    fault "KOLVEX.RPT has $(size_of "$work/after") bytes, the old $(size_of "$work/before") and the $room that fitted expected"
  tail -c +$(( $(size_of "$work/before") + 1 )) "$work/after" | head -c ${#title} | cmp -s - <(printf '%s' "$title") ||
    fault "the part of the new record does not start with its title record"
  files_on "$d" | grep -qi '^\$KX' && fault "the test file was left behind on D:"
  ;;

kolvex_write_protected_fail | kolvex_write_protected_abort)
  # A write-protected floppy as the test drive. The programs install no
  # critical-error handler, so DOS's own prompt appears at the cursor, over
  # the panel. Fail: the create fails with 5 (access denied) and Kolvex
  # ends through its own exit path, the screen given back, its line shown;
  # DIR B: then finds no file. Abort: DOS ends the program itself, past
  # its exit path, and the batch goes on with ERRORLEVEL 0: the panel and
  # DOS's lines stay on the screen, no termination line; DOS keeps in its
  # buffers the directory entry it could not write, so DIR B: lists the
  # test file although nothing reached the floppy.
  b="$work/B.IMG"
  mformat -C -f 1440 -i "$b" ::
  cp "$b" "$work/B.before"
  printf 'WP B:\r ' >"$work/TITLE.KEY"
  put "$c" "$work/TITLE.KEY" ::
  batch 'C:' 'CLS' 'KOLVEX.EXE B < TITLE.KEY' 'CALL A:\LEVEL.BAT RUN1' 'DIR B: >COM1'
  error='Error writing to drive B: DOS area: write-protection violation attempted'
  prompt='(A)bort, (I)gnore, (R)etry, (F)ail?'
  # The rows FROM to TO of a screen as one text, 80 columns a row, so that
  # a message the screen wrapped reads whole.
  rows_text() { for r in $(seq "$1" "$2"); do printf '%-80s' "$(screen_text "$r" "${3:-}")"; done; }
  listed() { grep -qE '^\$KX10B\$ +0 ' "$work/COM1.LOG"; }
  if [ "$case_name" = kolvex_write_protected_fail ]; then
    freedos_run --floppy-b "$b" --floppy-b-ro --at "$prompt" f "$work/ASKED.BIN"
    expect_level RUN1 5
    screen_row 0 ''
    screen_row 1 'Kolvex termination Level   5'
    screen_row 2 'File not found.'  # DIR B:'s word on the screen
    for r in $(seq 3 24); do screen_row "$r" ''; done
    plain_rows 0 24
    cursor_at 3 0
    listed && fault "DIR B: lists a test file after Fail"
  else
    freedos_run --floppy-b "$b" --floppy-b-ro --at "$prompt" a "$work/ASKED.BIN"
    expect_level RUN1 0
  fi
  # DOS's message where the cursor stood (the title editor left it on the
  # panel), then its question from column 0 with the cursor a blank after it.
  read -r asked col < <(tail -c 2 "$work/ASKED.BIN" | od -An -tu1)
  [ "$col" -eq 36 ] && [ "$(screen_text "$asked" "$work/ASKED.BIN" | cut -c1-35)" = "$prompt" ] ||
    fault "DOS's question is not on the cursor's row $asked (column $col)"
  [[ $(rows_text 6 "$((asked - 1))" "$work/ASKED.BIN") == *"$error"* ]] || fault "DOS's message is not above its question"
  grep -q 'Drive:\\Data .  B:\\$KX10B\$' <<<"$(screen_text 2 "$work/ASKED.BIN")" || fault "the panel is not on the screen at the question"
  if [ "$case_name" = kolvex_write_protected_abort ]; then
    # The screen as the question left it, the cursor on the row below it.
    for r in $(seq 0 24); do
      [ "$(screen_text "$r")" = "$(screen_text "$r" "$work/ASKED.BIN")" ] ||
        fault "screen row $r is '$(screen_text "$r")', '$(screen_text "$r" "$work/ASKED.BIN")' as at the question expected"
    done
    cursor_at $((asked + 1)) 0
    [[ $(rows_text 0 24) == *termination* ]] && fault "a termination line was printed"
    listed || fault "DIR B: does not list the test file that DOS keeps in its buffers: $(cat "$work/COM1.LOG")"
  fi
  # The manual quotes what DOS shows here, word for word.
  for line in "$error" "$prompt"; do
    grep -qxF "  $line" "$here/../../docs/kolvex_txt.in" || fault "KOLVEX.TXT does not quote '$line'"
  done
  cmp -s "$b" "$work/B.before" || fault "the write-protected floppy was changed"
  files_on "$c" | grep -qi '^KOLVEX\.RPT$' && fault "a report was written"
  ;;

kolvex_icount)
  # KOLVEX.EXE where the speed is known exactly: QEMU's -icount shift 3, 5
  # and 7, three boots side by side, two precise runs each. The figures of
  # lines 7 to 12 and 14 within 0.1% of what the code must give at that
  # rate, line 14 within 0.2% of the rate itself, a quarter of lines 7 to 12
  # for each step of the shift within 1%, and the same run read alike to
  # one unit of the last digit, or one count of the timer where a count is
  # worth more (scripts/fidelity/qemu_icount.sh).
  # (Under scripts/fidelity/all.sh, whose whole_runs.sh runs this suite, the
  # script must not add its figures to all.sh's table.)
  env -u FIDELITY_TABLE DOS_BUILD="$images" "$here/../../scripts/fidelity/qemu_icount.sh" ||
    fault "the figures at a fixed instruction rate do not hold"
  ;;

conformance)
  # The conformance program's lines as FreeDOS gives them, kept in
  # tests/dos/conformance/freedos.txt beside the emulators' (the virtual PC
  # follows them, docs/conformance.md). D: is a disk with no free cluster.
  [ -f "$images/CONFORM.EXE" ] || { echo "no CONFORM.EXE in $images: skipped"; exit $skip; }
  "$here/../dos/make_disk.sh" "$d" 10 --full
  put "$c" "$images/CONFORM.EXE" ::
  batch 'C:' 'CONFORM.EXE' 'CALL A:\LEVEL.BAT RUN1'
  freedos_run --hd "$d"
  expect_level RUN1 0
  kept="$here/../dos/conformance/freedos.txt"
  get "$c" CONFORM.TXT "$work/CONFORM.TXT" || { fault "no CONFORM.TXT"; exit 1; }
  if ! cmp -s "$work/CONFORM.TXT" "$kept"; then
    fault "CONFORM.TXT differs from $kept:"
    diff "$kept" "$work/CONFORM.TXT" || true
  fi
  [ "$(files_on "$d")" = FILL.DAT ] || fault "D: holds '$(files_on "$d")', FILL.DAT alone expected"
  ;;

runner_levels)
  # The runner's LEVEL.BAT against programs that end with known levels, the
  # edges of each digit among them.
  levels="0 1 9 10 99 100 103 109 199 200 209 249 250 254 255"
  lines=('C:')
  for n in $levels; do
    printf "\\xb8\\x$(printf %02x "$n")\\x4c\\xcd\\x21" >"$work/E$n.COM"  # mov ax,4C00h+n; int 21h
    put "$c" "$work/E$n.COM" ::
    lines+=("E$n.COM" "CALL A:\\LEVEL.BAT R$n")
  done
  batch "${lines[@]}" 'SET >COM1'
  freedos_run
  for n in $levels; do expect_level "R$n" "$n"; done
  grep -qE '^[HTUL]=' "$work/COM1.LOG" && fault "LEVEL.BAT left its variables in the environment"
  ;;

runner_time_limit)
  # A batch file that never ends: the runner gives up at its limit with
  # 124, shows the screen, and QEMU is gone.
  batch 'ECHO Waiting for ever' 'A:\HOLD.COM'
  rc=0
  node "$here/run_freedos.js" -t 6 --floppy "$floppy" --hd "$c" "$work/RUN.BAT" 2>"$work/err" || rc=$?
  [ "$rc" -eq 124 ] || fault "the runner exited $rc at its time limit, 124 expected"
  grep -q 'did not finish the batch file within 6 s' "$work/err" || fault "the runner did not say it gave up: $(cat "$work/err")"
  grep -q '^Waiting for ever$' "$work/err" || fault "the runner did not show the screen"
  pid=$(sed -nE 's/.*QEMU \(process ([0-9]+)\) ended$/\1/p' "$work/err")
  [ -n "$pid" ] || fault "the runner did not name QEMU's process"
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; fault "QEMU (process $pid) still ran after the runner"; }
  ;;

*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac

if [ "$fail" -ne 0 ]; then
  echo "COM1:"; cat "$work/COM1.LOG" 2>/dev/null || true
  echo "drive C:"; mdir -i "$c@@32256" :: || true
  [ -f "$work/SCREEN.BIN" ] && { echo "screen:"; for r in $(seq 0 24); do screen_text "$r"; echo; done; }
  exit 1
fi
echo "$case_name: passed"
