#!/usr/bin/env bash
# The DOS programs end to end on a real DOS in QEMU: FreeDOS, MS-DOS 4.00, or
# FreeDOS under the memory manager JEMMEX (virtual-8086 mode).
#
#   freedos_test.sh CASE IMAGE_DIR REPORT_COMPARE [freedos|msdos4|jemmex]
#
# IMAGE_DIR holds KOLVEX.EXE and KOLSNAP.EXE (build/dos); REPORT_COMPARE is
# the host tool that checks a report and the screen after the run against
# the virtual PC configured as this QEMU machine. The machine is FreeDOS
# unless named. Its boot floppy: FREEDOS_IMG, or
# ../shared/freedos/FREEDOS.IMG beside the project; MSDOS4_IMG, or
# ../shared/msdos4/MSDOS4_KOLVEX622.IMG (the published kernel, MSDOS4.IMG,
# beside it); for jemmex FreeDOS's floppy with JEMMEX_EXE, or
# ../shared/jemm/JEMMEX.EXE, loaded by its CONFIG.SYS. Without one of them
# or QEMU the case fails under CI=true (a CI run that skipped them would
# prove nothing) and is skipped elsewhere (exit 77); without the DOS build
# it is skipped.
set -euo pipefail
export LC_ALL=C  # the files are code page 437 bytes, not UTF-8
case_name=$1
images=$(realpath -m "$2")
compare=${3:-}
machine=${4:-freedos}
here="$(cd "$(dirname "$0")" && pwd)"
shared="$here/../../../shared"
skip=77

UNAVAILABLE_TESTS="the real-DOS tests"
source "$here/../support/skips.sh"  # unavailable
source "$here/kolvex_boots.sh"  # freedos_floppy, jemmex_exe, jemmex_floppy, com1_level, kolvex_boot
case $machine in
  freedos | jemmex)
    floppy=$(freedos_floppy)
    [ -f "$floppy" ] || unavailable "no FreeDOS boot floppy at $floppy (set FREEDOS_IMG to one, see docs/real-dos.md)"
    ;;
  msdos4)
    floppy=${MSDOS4_IMG:-$shared/msdos4/MSDOS4_KOLVEX622.IMG}
    [ -f "$floppy" ] || unavailable "no MS-DOS 4.00 boot floppy at $floppy (set MSDOS4_IMG to one, see docs/real-dos.md)"
    ;;
  *) echo "unknown machine $machine" >&2; exit 2 ;;
esac
if [ "$machine" = jemmex ]; then
  jemmex=$(jemmex_exe)
  [ -f "$jemmex" ] || unavailable "no JEMMEX.EXE at $jemmex (set JEMMEX_EXE to one, see docs/real-dos.md)"
fi
command -v qemu-system-i386 >/dev/null || unavailable "qemu-system-i386 is not installed (scripts/setup.sh)"
command -v mcopy >/dev/null || unavailable "mtools is not installed (scripts/setup.sh)"
command -v node >/dev/null || unavailable "node is not installed (scripts/setup.sh)"
[ -f "$images/KOLVEX.EXE" ] && [ -f "$images/KOLSNAP.EXE" ] ||
  { echo "no DOS build in $images: skipped"; exit $skip; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
fault() { echo "FAULT: $*"; fail=1; }

# The memory manager's machine boots a copy of FreeDOS's floppy that loads
# it first (its CONFIG.SYS as ../shared/jemm/README.md gives it). QEMU runs
# with -icount, under which no boot of it was seen to reset the machine on
# the AHCI disks.
if [ "$machine" = jemmex ]; then
  floppy="$work/JEMMEX.IMG"
  jemmex_floppy "$floppy"
fi

# Where the machines' DOSes differ, each is held to what it was seen to do
# (docs/real-dos.md says it in words): the virtual PC's profile of it; DOS's
# message and question when the test drive is write-protected, the column
# the question leaves the cursor at, and whether the answer is echoed after
# it; what a write larger than the free space writes ("fits": what fits,
# "nothing"); whether DOS still lists the file it could not create on a
# write-protected floppy after Abort; DIR's words for a disk with no file,
# on the screen; the conformance table; and the protected-mode bit at DOS's
# prompt (1 in virtual-8086 mode, under the manager).
while IFS='|' read -r name profile wp_error wp_question wp_column wp_echo beyond abort_entry no_file table pe; do
  [ "$name" = "$machine" ] && break
done <<'EOT'
freedos|freedos|Error writing to drive B: DOS area: write-protection violation attempted|(A)bort, (I)gnore, (R)etry, (F)ail?|36|no|fits|listed|File not found.|freedos.txt|0
msdos4|msdos4|Write protect error writing drive B|Abort, Retry, Fail?|19|yes|nothing|none|File not found|msdos4.txt|0
jemmex|freedos|Error writing to drive B: DOS area: write-protection violation attempted|(A)bort, (I)gnore, (R)etry, (F)ail?|36|no|fits|listed|File not found.|freedos.txt|1
EOT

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

# A COM program of the bytes given, on C:.
com() { local name=$1; shift; printf "$@" >"$work/$name"; put "$c" "$work/$name" ::; }

case "$case_name" in
kolvex_report)
  # A title typed and edited (two characters too many rubbed out, Left,
  # Right, Home, the first letter typed over in lower case, End), Enter, and
  # the key for the closing prompt.
  case $machine in
    freedos) title='FreeDOS 7.10, QEMU icount 5' ;;
    msdos4) title='MS-DOS 4.00, QEMU icount 5' ;;
    jemmex) title='FreeDOS 7.10 and JEMMEX, QEMU icount 5' ;;
  esac
  first=$(tr 'A-Z' 'a-z' <<<"${title:0:1}")
  printf '%sXY\b\b\0\113\0\115\0\107%s\0\117\r ' "$title" "$first" >"$work/TITLE.KEY"
  put "$c" "$work/TITLE.KEY" ::
  # The processor's mode at DOS's prompt (SMSW; bit 0, PE, as the level):
  # the 386 check at Kolvex's start passes there too.
  com PE.COM '\x0f\x01\xe0\x24\x01\xb4\x4c\xcd\x21'  # smsw ax; and al,1; mov ah,4Ch; int 21h
  batch 'C:' 'PE.COM' 'CALL A:\LEVEL.BAT PE' 'CLS' 'KOLVEX.EXE < TITLE.KEY' 'CALL A:\LEVEL.BAT RUN1'
  freedos_run
  expect_level PE "$pe"
  expect_level RUN1 0
  rpt="$work/KOLVEX.RPT"
  get "$c" KOLVEX.RPT "$rpt" || { fault "no KOLVEX.RPT"; exit 1; }
  expect_record "$rpt" "$first${title:1}"
  files_on "$c" | grep -qi '^\$KX' && fault "the test file was left behind"
  # Every byte of the record but the figures and times, and every cell of
  # the screen after the run, against the virtual PC as this machine.
  "$compare" "$rpt" "$work/TITLE.KEY" "$profile" "$clock" "$work/SCREEN.BIN" ||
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
    "$compare" "$work/$r.RPT" "$work/$r.KEY" "$profile" "$clock" || fault "the default record $r differs from the virtual PC's"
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
  # key file the run does not wait (kolvex_key_file_end).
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
  # volume allowed: the whole 32 kB blocks that fitted, and of the one that
  # did not what fits (FreeDOS) or nothing (MS-DOS 4); the report on C: is
  # not touched.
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
  left=$room
  [ "$beyond" = nothing ] && left=$(( room - room % 32768 ))
  [ "$(size_of "$work/left")" -eq "$left" ] || fault "the test file has $(size_of "$work/left") bytes, $left expected"
  [ "$(free_on "$d")" -eq $(( room - left )) ] || fault "D: has $(free_on "$d") bytes free after the run, $(( room - left )) expected"
  ;;

kolvex_report_full)
  # The report does not fit: C: (the current drive) has less room than one
  # record, the tests run on a roomy D:. The record stops at the first write
  # that finds no room (the title record, each character of a row, each
  # line end), which writes what fits (FreeDOS) or nothing (MS-DOS 4);
  # after the closing prompt and its key the run ends with 103; the records
  # before it stay as they were, the new one as far as it went after them.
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
  fitted=$room
  if [ "$beyond" = nothing ]; then
    # The writes whole, as long as the next fits: the title record, 25 rows
    # of 80 characters and CR LF each, the closing CR LF.
    fitted=$(awk -v t=${#title} -v room="$room" 'function add(b) { if (n + b > room) { print n; exit } n += b }
      BEGIN { n = 0; add(t); for (r = 0; r < 25; r++) { for (c = 0; c < 80; c++) add(1); add(2) } add(2); print n }')
  fi
  batch 'C:' 'CLS' 'KOLVEX.EXE D < TITLE.KEY' 'CALL A:\LEVEL.BAT RUN1'
  freedos_run --hd "$d"
  expect_level RUN1 103
  screen_row 1 'Kolvex termination Level 103'
  get "$c" KOLVEX.RPT "$work/after" || { fault "no KOLVEX.RPT"; exit 1; }
  echo "C: had room for $room bytes; KOLVEX.RPT grew by $(( $(size_of "$work/after") - $(size_of "$work/before") ))"
  head -c "$(size_of "$work/before")" "$work/after" | cmp -s - "$work/before" || fault "the older records were changed"
  [ "$(size_of "$work/after")" -eq $(( $(size_of "$work/before") + fitted )) ] ||
    fault "KOLVEX.RPT has $(size_of "$work/after") bytes, the old $(size_of "$work/before") and the $fitted that fitted expected"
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
  # DOS's lines stay on the screen, no termination line. FreeDOS keeps in
  # its buffers the directory entry it could not write, so DIR B: lists the
  # test file although nothing reached the floppy; MS-DOS 4 lists none.
  b="$work/B.IMG"
  mformat -C -f 1440 -i "$b" ::
  cp "$b" "$work/B.before"
  printf 'WP B:\r ' >"$work/TITLE.KEY"
  put "$c" "$work/TITLE.KEY" ::
  batch 'C:' 'CLS' 'KOLVEX.EXE B < TITLE.KEY' 'CALL A:\LEVEL.BAT RUN1' 'DIR B: >COM1'
  error=$wp_error
  prompt=$wp_question
  # The rows FROM to TO of a screen as one text, 80 columns a row, so that
  # a message the screen wrapped reads whole.
  rows_text() { for r in $(seq "$1" "$2"); do printf '%-80s' "$(screen_text "$r" "${3:-}")"; done; }
  listed() { grep -qE '^\$KX10B\$ +0 ' "$work/COM1.LOG"; }
  if [ "$case_name" = kolvex_write_protected_fail ]; then
    freedos_run --floppy-b "$b" --floppy-b-ro --at "$prompt" f "$work/ASKED.BIN"
    expect_level RUN1 5
    screen_row 0 ''
    screen_row 1 'Kolvex termination Level   5'
    screen_row 2 "$no_file"  # DIR B:'s words on the screen
    for r in $(seq 3 24); do screen_row "$r" ''; done
    plain_rows 0 24
    cursor_at 3 0
    listed && fault "DIR B: lists a test file after Fail"
  else
    freedos_run --floppy-b "$b" --floppy-b-ro --at "$prompt" a "$work/ASKED.BIN"
    expect_level RUN1 0
  fi
  # DOS's message where the cursor stood (the title editor left it on the
  # panel), then its question from column 0 with the cursor after it.
  read -r asked col < <(tail -c 2 "$work/ASKED.BIN" | od -An -tu1)
  [ "$col" -eq "$wp_column" ] && [ "$(screen_text "$asked" "$work/ASKED.BIN" | cut -c1-${#prompt})" = "$prompt" ] ||
    fault "DOS's question is not on the cursor's row $asked (column $col)"
  [[ $(rows_text 6 "$((asked - 1))" "$work/ASKED.BIN") == *"$error"* ]] || fault "DOS's message is not above its question"
  grep -q 'Drive:\\Data .  B:\\$KX10B\$' <<<"$(screen_text 2 "$work/ASKED.BIN")" || fault "the panel is not on the screen at the question"
  if [ "$case_name" = kolvex_write_protected_abort ]; then
    # The screen as the question left it (with the answer after it where DOS
    # echoes it), the cursor on the row below it. Where DOS kept the file's
    # entry DIR B: lists it on COM1; else DIR's words for an empty disk go
    # to the screen over the panel there, and the cursor a row further.
    below=$((asked + 1))
    if [ "$abort_entry" = listed ]; then
      listed || fault "DIR B: does not list the test file that DOS keeps in its buffers: $(cat "$work/COM1.LOG")"
    else
      listed && fault "DIR B: lists a test file after Abort: $(cat "$work/COM1.LOG")"
      [ "$(screen_text "$below" | cut -c1-${#no_file})" = "$no_file" ] ||
        fault "screen row $below does not start with DIR B:'s '$no_file'"
    fi
    for r in $(seq 0 24); do
      was=$(screen_text "$r" "$work/ASKED.BIN") now=$(screen_text "$r")
      [ "$r" = "$asked" ] && [ "$wp_echo" = yes ] && was="${prompt}a${was:${#prompt}+1}"
      if [ "$r" = "$below" ] && [ "$abort_entry" != listed ]; then
        was=${was:${#no_file}} now=${now:${#no_file}}
      fi
      [ "$now" = "$was" ] || fault "screen row $r is '$now', '$was' as at the question expected"
    done
    [ "$abort_entry" = listed ] || below=$((below + 1))
    cursor_at "$below" 0
    [[ $(rows_text 0 24) == *termination* ]] && fault "a termination line was printed"
  fi
  # The manual quotes what DOS shows here, word for word.
  for line in "$error" "$prompt"; do
    grep -qxF "  $line" "$here/../../docs/kolvex_txt.in" || fault "KOLVEX.TXT does not quote '$line'"
  done
  cmp -s "$b" "$work/B.before" || fault "the write-protected floppy was changed"
  files_on "$c" | grep -qi '^KOLVEX\.RPT$' && fault "a report was written"
  ;;

kolvex_cls)
  # After a run the BIOS tells mode 3 again, not the 83h of the survey's
  # mode set that kept the screen: INT 10h 0Fh's AL as the level of a small
  # program. So CLS, which MS-DOS 4 does by setting the mode 0Fh tells,
  # clears the screen: Kolsnap's capture after it is blank.
  printf '\033 ' >"$work/ESC.KEY"
  put "$c" "$work/ESC.KEY" ::
  com MODE.COM '\xb4\x0f\xcd\x10\xb4\x4c\xcd\x21'  # mov ah,0Fh; int 10h; mov ah,4Ch; int 21h
  batch 'C:' 'CLS' 'ECHO two' 'KOLVEX.EXE < ESC.KEY' 'CALL A:\LEVEL.BAT RUN1' \
    'MODE.COM' 'CALL A:\LEVEL.BAT MODE' 'CLS' 'KOLSNAP.EXE X2.TXT' 'CALL A:\LEVEL.BAT SNAP1'
  freedos_run
  expect_level RUN1 0
  expect_level MODE 3
  expect_level SNAP1 0
  get "$c" X2.TXT "$work/X2.TXT" || { fault "no X2.TXT"; exit 1; }
  # After its header (58 bytes and the name's 6), ten rows of blanks.
  tail -c +$((58 + 6 + 1)) "$work/X2.TXT" | cmp -s - <(for r in $(seq 10); do printf '%80s\r\n' ''; done) ||
    fault "the screen after CLS is not blank: $(tail -c +$((58 + 6 + 1)) "$work/X2.TXT" | tr -s ' \r')"
  ;;

kolvex_key_file_end)
  # Key files that end before the run has its keys: an empty one (at the
  # title), one that ends inside the title, one that ends after the title's
  # Enter (at the closing key, the record written), and that one again where
  # the record cannot be written (a read-only report in RO). At the end of
  # such a file DOS gives no key ever again (FreeDOS's 08h returns at once,
  # MS-DOS 4's waits); Kolvex ends through its own end instead, with 255 as
  # the host program does, or with the write's level after a record that
  # failed. Each run gives the screen back and prints its line.
  : >"$work/EMPTY.KEY"
  printf 'Early' >"$work/EARLY.KEY"
  printf 'No closing key\r' >"$work/NOCLOSE.KEY"
  put "$c" "$work/EMPTY.KEY" "$work/EARLY.KEY" "$work/NOCLOSE.KEY" ::
  printf 'an older record\r\n' >"$work/before"
  mmd -i "$c@@32256" ::RO
  put "$c" "$work/before" ::RO/KOLVEX.RPT
  mattrib -i "$c@@32256" +r ::RO/KOLVEX.RPT
  batch 'C:' 'CLS' 'KOLVEX.EXE < EMPTY.KEY' 'CALL A:\LEVEL.BAT EMPTY' \
    'KOLVEX.EXE < EARLY.KEY' 'CALL A:\LEVEL.BAT EARLY' \
    'KOLVEX.EXE < NOCLOSE.KEY' 'CALL A:\LEVEL.BAT NOCLOSE' \
    'CD RO' '..\KOLVEX.EXE < ..\NOCLOSE.KEY' 'CALL A:\LEVEL.BAT RO' 'CD ..'
  freedos_run
  expect_level EMPTY 255
  expect_level EARLY 255
  expect_level NOCLOSE 255
  expect_level RO 5
  for r in 0 2 4 6 $(seq 8 24); do screen_row "$r" ''; done
  for r in 1 3 5; do screen_row $r 'Kolvex termination Level 255'; done
  screen_row 7 'Kolvex termination Level   5'
  plain_rows 0 24
  cursor_at 8 0
  get "$c" KOLVEX.RPT "$work/KOLVEX.RPT" || { fault "no KOLVEX.RPT after the run that ended at its closing key"; exit 1; }
  expect_record "$work/KOLVEX.RPT" 'No closing key'
  get "$c" RO/KOLVEX.RPT "$work/after" && cmp -s "$work/after" "$work/before" || fault "the read-only report was changed"
  files_on "$c" | grep -qi '^\$KX' && fault "the test file was left behind"
  ;;

kolvex_dos4)
  # The published kernel, which tells every program 4.00: Kolvex ends at
  # once with 99 and its termination line; Kolsnap, which needs DOS 3,
  # captures that line.
  [ "$machine" = msdos4 ] || { echo "kolvex_dos4 is a case of the msdos4 machine" >&2; exit 2; }
  floppy="$(dirname "$floppy")/MSDOS4.IMG"
  [ -f "$floppy" ] || unavailable "no MS-DOS 4.00 boot floppy at $floppy (the published kernel, beside MSDOS4_IMG)"
  batch 'C:' 'CLS' 'KOLVEX.EXE' 'CALL A:\LEVEL.BAT RUN1' 'KOLSNAP.EXE' 'CALL A:\LEVEL.BAT SNAP1'
  freedos_run
  expect_level RUN1 99
  expect_level SNAP1 0
  screen_row 1 'Kolvex termination Level  99'
  txt="$work/KOLSNAP.TXT"
  get "$c" KOLSNAP.TXT "$txt" || { fault "no KOLSNAP.TXT"; exit 1; }
  [ "$(size_of "$txt")" -eq 889 ] || fault "KOLSNAP.TXT has $(size_of "$txt") bytes, one record of 889 expected"
  snap_header "$txt" 0 KOLSNAP.TXT 'Thu Feb 29 2024   at  1:05:' || fault "KOLSNAP.TXT does not start with its header and QEMU's date"
  [ "$(tail -c +$((69 + 82 + 1)) "$txt" | head -c 82)" = "$(printf '%-80s\r\n' 'Kolvex termination Level  99')" ] ||
    fault "the capture's row 1 is not Kolvex's termination line"
  files_on "$c" | grep -qiE '^(KOLVEX\.RPT|\$KX.*)$' && fault "Kolvex wrote a file: $(files_on "$c")"
  ;;

kolvex_icount_managed)
  # The precise run at icount shift 5 (31.25 million instructions a second)
  # under the manager and without it, two boots side by side: what the
  # monitor adds at each interrupt is all that differs, and lines 7 to 12
  # and 14 agree within 0.01%.
  [ "$machine" = jemmex ] || { echo "kolvex_icount_managed is a case of the jemmex machine" >&2; exit 2; }
  kolvex_boot "$work/plain" 5 "$images" --floppy "$(freedos_floppy)" 'P:Without a manager' >"$work/plain.log" 2>&1 &
  plain=$!
  kolvex_boot "$work/managed" 5 "$images" --floppy "$floppy" 'P:Under JEMMEX' >"$work/managed.log" 2>&1 &
  managed=$!
  wait "$plain" || { cat "$work/plain.log"; fault "the boot without the manager failed"; exit 1; }
  wait "$managed" || { cat "$work/managed.log"; fault "the boot under the manager failed"; exit 1; }
  # Lines 7 to 12 stand on rows 15, 14, 13, 16, 17 and 18; line 14 on row 21.
  figure() {
    local row
    row=$(report_row "$work/$1/KOLVEX.RPT" $(( ${#2} + 7 )) "$3")
    if [ "$3" = 21 ]; then sed -nE 's/.* ([0-9]+\.[0-9]{3})  MIpS.*/\1/p' <<<"$row"; else cut -c47-55 <<<"$row" | tr -d ', '; fi
  }
  echo "line | without a manager | under JEMMEX | ratio"
  for pair in 7:15 8:14 9:13 10:16 11:17 12:18 14:21; do
    line=${pair%:*} row=${pair#*:}
    without=$(figure plain 'Without a manager' "$row") under=$(figure managed 'Under JEMMEX' "$row")
    ratio=$(awk -v a="$under" -v b="$without" 'BEGIN { if (b > 0) printf "%.6f", a / b; else print "none" }')
    echo "$line | $without | $under | $ratio"
    awk -v r="$ratio" 'BEGIN { exit !(r >= 0.9999 && r <= 1.0001) }' ||
      fault "line $line: $under under the manager, $without without it: not within 0.01%"
  done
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
  env -u FIDELITY_TABLE DOS_BUILD="$images" REAL_DOS_FLOPPY="$floppy" "$here/../../scripts/fidelity/qemu_icount.sh" ||
    fault "the figures at a fixed instruction rate do not hold"
  ;;

conformance)
  # The conformance program's lines as this machine's DOS gives them, kept
  # in tests/dos/conformance/ beside the emulators' (the virtual PC follows
  # them, docs/conformance.md); under the manager they are FreeDOS's. D: is
  # a disk with the program's room on it and no more.
  [ -f "$images/CONFORM.EXE" ] || { echo "no CONFORM.EXE in $images: skipped"; exit $skip; }
  "$here/../dos/make_disk.sh" "$d" 10 --room 4096  # conformance::FreeRoom
  put "$c" "$images/CONFORM.EXE" ::
  batch 'C:' 'CONFORM.EXE' 'CALL A:\LEVEL.BAT RUN1'
  freedos_run --hd "$d"
  expect_level RUN1 0
  kept="$here/../dos/conformance/$table"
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

kolvex_boot_floppy | kolvex_boot_floppy_dos4)
  # A benchmark boot floppy made from this machine's boot floppy by
  # scripts/boot_floppy.sh, booted as it is: its AUTOEXEC.BAT runs KOLVEX C
  # from A: and Kolsnap after it. The title is typed at the prompt; the
  # record on A: is the virtual PC's as such a floppy runs it, and the
  # capture keeps the termination line. From the published 4.00 kernel
  # (kolvex_boot_floppy_dos4) Kolvex ends with 99 and the floppy says why.
  # Without a hard disk nothing runs, and the floppy says so.
  [ "$machine" != jemmex ] || { echo "$case_name is a case of the freedos and msdos4 machines" >&2; exit 2; }
  if [ "$case_name" = kolvex_boot_floppy_dos4 ]; then
    [ "$machine" = msdos4 ] || { echo "kolvex_boot_floppy_dos4 is a case of the msdos4 machine" >&2; exit 2; }
    floppy="$(dirname "$floppy")/MSDOS4.IMG"
    [ -f "$floppy" ] || unavailable "no MS-DOS 4.00 boot floppy at $floppy (the published kernel, beside MSDOS4_IMG)"
  fi
  [ -f "$images/KOLVEX.TXT" ] || { echo "no KOLVEX.TXT in $images (the dist build): skipped"; exit $skip; }
  boot="$work/BOOT.IMG"
  DOS_BUILD="$images" SOURCE_DATE_EPOCH=1709211909 "$here/../../scripts/boot_floppy.sh" "$floppy" "$boot" >/dev/null ||
    { fault "boot_floppy.sh refused $floppy"; exit 1; }
  on_floppy() { mcopy -n -i "$boot" "::$1" "$2"; }
  as_is() {  # UNTIL [runner options]: the floppy booted as it is
    local until=$1
    shift
    node "$here/run_freedos.js" -t 60 --floppy "$boot" --as-is "$until" --rtc "$clock" "$@" \
      --screen "$work/SCREEN.BIN" || fault "the boot floppy's run did not end as expected"
  }
  screen_holds() { local text; text=$(for r in $(seq 0 24); do screen_text "$r"; echo; done); [[ $text == *"$1"* ]]; }
  screen_has() { screen_holds "$1" || fault "no \"$1\" on the screen"; }
  if [ "$case_name" = kolvex_boot_floppy ]; then
    printf 'bf\r ' >"$work/TITLE.KEY"  # what is typed below, for the virtual PC's twin
    as_is 'the top of the screen in A:\KOLSNAP.TXT.' --hd "$c" --at '?' b "$work/TITLE.BIN" --at '? b' f "$work/T2.BIN" \
      --at '? bf' ret "$work/T3.BIN" --at 'Press any key to continue' spc "$work/WAIT.BIN"
    rpt="$work/KOLVEX.RPT"
    on_floppy KOLVEX.RPT "$rpt" || { fault "no KOLVEX.RPT on A:"; exit 1; }
    expect_record "$rpt" bf
    "$compare" --boot-floppy "$rpt" "$work/TITLE.KEY" "$profile" "$clock" ||
      fault "the record differs from the virtual PC's"
    files_on "$c" | grep -qi '^\$KX' && fault "the test file was left on C:"
    level_line='Kolvex termination Level   0'
  else
    as_is 'termination line.' --hd "$c"
    screen_has 'Level 99: this DOS is too old. Kolvex needs DOS 6 or later'
    mdir -i "$boot" ::KOLVEX.RPT >/dev/null 2>&1 && fault "a KOLVEX.RPT on A: after level 99"
    level_line='Kolvex termination Level  99'
  fi
  screen_has "$level_line"
  txt="$work/KOLSNAP.TXT"
  on_floppy KOLSNAP.TXT "$txt" || { fault "no KOLSNAP.TXT on A:"; exit 1; }
  snap_header "$txt" 0 'A:\KOLSNAP.TXT' 'Thu Feb 29 2024   at  1:05:' || fault "KOLSNAP.TXT does not start with its header"
  grep -qaF "$level_line" "$txt" || fault "the capture lacks \"$level_line\""
  # No hard disk: nothing runs, and the floppy says why.
  if [ "$case_name" = kolvex_boot_floppy ]; then
    as_is 'A:\KOLVEX D for drive D:'
    screen_has 'No hard disk C: was found, so nothing was run'
    screen_holds 'Kolvex termination Level' && fault "Kolvex ran without a hard disk"
  fi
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
