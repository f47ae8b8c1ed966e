#!/usr/bin/env bash
# The DOS programs end to end in DOSBox 0.74-3 or in DOSBox-X.
#
#   dos_test.sh CASE IMAGE_DIR REPORT_COMPARE [dosbox|dosbox-x]
#
# IMAGE_DIR holds KOLVEX.EXE and KOLSNAP.EXE (build/dos); REPORT_COMPARE is
# the host tool that checks a report against the virtual PC's. The emulator
# is DOSBox unless told (DOSBox-X runs in Node.js, tests/dosx). Exits 77
# (skipped) when the DOS build or the emulator is absent.
set -euo pipefail
export LC_ALL=C  # the files are code page 437 bytes, not UTF-8
case_name=$1
images=$(realpath -m "$2")
compare=${3:-}
emulator=${4:-dosbox}
here="$(cd "$(dirname "$0")" && pwd)"
dosx="$here/../dosx"
skip=77

[ -f "$images/KOLVEX.EXE" ] && [ -f "$images/KOLSNAP.EXE" ] ||
  { echo "no DOS build in $images: skipped"; exit $skip; }
case "$emulator" in
dosbox)
  if [ "$case_name" != image ]; then
    command -v dosbox >/dev/null || { echo "dosbox is not installed: skipped"; exit $skip; }
  fi
  ;;
dosbox-x)
  command -v node >/dev/null || { echo "node is not installed: skipped"; exit $skip; }
  [ -f "$here/../../web/node_modules/emulators/dist/emulators.js" ] ||
    { echo "no emulators package in web/node_modules (scripts/setup.sh web): skipped"; exit $skip; }
  ;;
*) echo "unknown emulator $emulator" >&2; exit 2 ;;
esac

source "$here/dosbox_drive.sh"
source "$here/report_records.sh"  # report_row, the records of several runs
fail=0
fault() { echo "FAULT: $*"; fail=1; }

# A fresh drive C: with the programs, LEVEL.BAT and CLS.COM, which clears
# the screen by setting mode 3 through INT 10h (DOSBox-X's own CLS now and
# then traps inside its console code): mov ax,3; int 10h; mov ax,4C00h;
# int 21h.
new_drive
# A command that stops the script (set -e) says which, so that the log
# tells why the case failed; the drive goes as new_drive has it.
set -E
trap 'stopped_by="line $LINENO: $BASH_COMMAND (status $?)"' ERR
trap 'status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq "$skip" ] || [ "$fail" -ne 0 ] || echo "FAULT: the case stopped at ${stopped_by:-exit $status}"
  chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
cp "$images/KOLVEX.EXE" "$images/KOLSNAP.EXE" "$drive/"
"$here/run_dosbox.sh" --level-bat >"$drive/LEVEL.BAT"
printf '\xb8\x03\x00\xcd\x10\xb8\x00\x4c\xcd\x21' >"$drive/CLS.COM"

# RUN.BAT from lines given as arguments; in DOSBox EXIT at the end (the
# runner of DOSBox-X reads the files back after the batch file).
batch() {
  if [ "$emulator" = dosbox ]; then write_batch "$@" EXIT; else write_batch "$@"; fi
}
# Options: -5 (DOS's own version), and for DOSBox-X alone --cpu TYPE, --ro.
dosbox_run() {
  if [ "$emulator" = dosbox ]; then
    "$here/run_dosbox.sh" -t 240 "$@" "$drive"
  else
    node "$dosx/run_dosbox_x.js" -t 240 "$@" "$drive"
  fi
}
level() { tr -d ' \r\n' <"$drive/$1.LVL" 2>/dev/null || echo none; }
expect_level() {
  local got
  got=$(level "$1")
  [ "$got" = "$2" ] || fault "$1: ERRORLEVEL $got, $2 expected"
}
termination_line() {
  # The line DOS printed, with the output redirected into a file.
  printf '\r\nKolvex termination Level %s\r\n' "$1" >"$work/expected_line"
  tail -c "$(size_of "$work/expected_line")" "$drive/$2" | cmp -s - "$work/expected_line" ||
    fault "$2 does not end with the termination line for level '$1'"
}

# After CLS the run starts on a blank screen at row 0; terminate puts that
# screen back and prints its line from there, which Kolsnap then captures.
screen_row() {
  local row
  row=$(tail -c +$((58 + 10 + 82 * $1 + 1)) "$drive/SCREEN.TXT" 2>/dev/null | head -c 80)
  [ "$row" = "$(printf '%-80s' "$2")" ] || fault "screen row $1 is '$row', '$2' expected"
}

case "$case_name" in
image)
  "$here/check_image.sh" "$images/KOLVEX.EXE" "$images/KOLVEX.MAP"
  "$here/check_image.sh" --segments-only "$images/KOLSNAP.EXE" "$images/KOLSNAP.MAP"
  exit 0
  ;;

kolvex_report)
  # A title typed and edited (two characters too many rubbed out, Left,
  # Right, Home, the first letter typed over, End), Enter, and the key for
  # the closing prompt. Extended keys come as NUL and the scan code.
  printf 'DOSBox 0.74-3, 10000 cyclesXY\b\b\0\113\0\115\0\107d\0\117\r ' >"$drive/TITLE.KEY"
  batch 'CLS.COM' 'KOLVEX.EXE < TITLE.KEY' 'CALL LEVEL.BAT RUN1' 'KOLSNAP.EXE SCREEN.TXT'
  dosbox_run
  expect_level RUN1 0
  screen_row 0 ''
  screen_row 1 'Kolvex termination Level   0'
  screen_row 2 ''
  rpt="$drive/KOLVEX.RPT"
  [ -f "$rpt" ] || { fault "no KOLVEX.RPT"; exit 1; }
  expect_record "$rpt" 'dOSBox 0.74-3, 10000 cycles'
  ls "$drive" | grep -qi '^\$KX' && fault "the test file was left behind"
  # Every row of the panel against the virtual PC's, figures masked.
  "$compare" "$rpt" "$drive/TITLE.KEY" "$emulator" || fault "the report differs from the virtual PC's"
  # Thirteen rates, each with a figure, and the instruction rate.
  rates=$(for r in 5 6 7 9 10 11 13 14 15 16 17 18 20; do report_row "$rpt" "$t" "$r"; echo; done |
    grep -caE $'\xf7 +[1-9][0-9]{0,2}(,[0-9]{3})? kBytes/Sec' || true)
  [ "$rates" -eq 13 ] || fault "$rates of 13 result rows show a rate in kBytes/Sec"
  row21=$(report_row "$rpt" "$t" 21)
  mips=$(sed -nE 's/.* ([0-9]+\.[0-9]{3})  MIpS.*/\1/p' <<<"$row21")
  echo "instruction rate in $emulator at 10000 cycles: $mips MIpS"
  # DOSBox runs one instruction per cycle: a pass that counts what it executes
  # shows about 10.000 at 10000 cycles a millisecond (DOSBox-X about 9.97).
  if [ -z "$mips" ] || ! awk -v m="$mips" 'BEGIN { exit !(m >= 9.9 && m <= 10.02) }'; then
    fault "instruction rate '$mips' MIpS, about 10.000 expected"
  fi
  for pattern in 'Start +[ 1][0-9]:[0-5][0-9]:[0-5][0-9] [ap]m' 'Stop +[ 1][0-9]:[0-5][0-9]:[0-5][0-9] [ap]m'; do
    grep -qaE "$pattern" <<<"$row21" || fault "row 21 has no time after ${pattern%% *}"
  done
  report_row "$rpt" "$t" 23 | grep -qa 'Writing Benchmark results to C:Kolvex.Rpt \.\.\.' ||
    fault "row 23 has no closing message"
  ;;

kolvex_bypass)
  # Esc bypasses title and report: none is made where there was none, and
  # an existing one (in OLD, the second run's current directory) stays as
  # it was.
  printf '\033 ' >"$drive/ESC.KEY"
  mkdir "$drive/OLD"
  printf 'an older record\r\n' >"$drive/OLD/KOLVEX.RPT"
  cp "$drive/OLD/KOLVEX.RPT" "$work/before"
  # Open to the user DOSBox may run as, so that a write would not be refused.
  chmod 777 "$drive/OLD"
  chmod 666 "$drive/OLD/KOLVEX.RPT"
  batch 'KOLVEX.EXE < ESC.KEY' 'CALL LEVEL.BAT RUN1' \
    'CD OLD' '..\KOLVEX.EXE < ..\ESC.KEY' 'CALL ..\LEVEL.BAT RUN2' 'CD ..'
  dosbox_run
  expect_level RUN1 0
  expect_level OLD/RUN2 0
  ls "$drive" | grep -qi '^KOLVEX\.RPT$' && fault "a report was written after Esc"
  cmp -s "$drive/OLD/KOLVEX.RPT" "$work/before" || fault "the existing report was changed after Esc"
  ls "$drive" | grep -qi '^\$KX' && fault "the test file was left behind"
  ;;

kolvex_dos5)
  # DOSBox's own DOS says 5.0: the run ends with 99 before the title. (In
  # DOSBox-X, where redirected output makes the emulator trap as the program
  # ends, the line is read from the screen: cleared, the line on row 1.)
  printf 'Never read\r ' >"$drive/TITLE.KEY"
  if [ "$emulator" = dosbox ]; then
    batch 'KOLVEX.EXE < TITLE.KEY > OUT.TXT' 'CALL LEVEL.BAT RUN1'
    dosbox_run -5
    termination_line ' 99' OUT.TXT
  else
    batch 'ECHO A screen to be cleared' 'KOLVEX.EXE < TITLE.KEY' 'CALL LEVEL.BAT RUN1' 'KOLSNAP.EXE SCREEN.TXT'
    dosbox_run -5
    screen_row 0 ''
    screen_row 1 'Kolvex termination Level  99'
  fi
  expect_level RUN1 99
  ls "$drive" | grep -qi '^KOLVEX\.RPT$' && fault "a report was written under DOS 5"
  ;;

kolvex_read_only)
  # A report file without write permission: DOS refuses the open with 5
  # (access denied), no create tried, the file untouched. The closing prompt
  # still follows and its wait takes the key after Enter; then the run ends
  # with 5. (At the end of a key file DOSBox's 08h returns at once, as
  # KOLVEX.TXT says, so the wait itself shows only on the virtual PC, whose
  # keys can end.) DOSBox-X refuses no write to a file read-only on the
  # host: there drive C: is mounted read-only and the test file, the level
  # and the capture go to drive D:.
  printf 'Read-only report\r ' >"$drive/TITLE.KEY"
  printf 'an older record\r\n' >"$drive/KOLVEX.RPT"
  cp "$drive/KOLVEX.RPT" "$work/before"
  if [ "$emulator" = dosbox ]; then
    chmod a-w "$drive/KOLVEX.RPT"
    batch 'CLS.COM' 'KOLVEX.EXE < TITLE.KEY' 'CALL LEVEL.BAT RUN1' 'KOLSNAP.EXE SCREEN.TXT'
    dosbox_run
    expect_level RUN1 5
  else
    mkdir "$drive/D"
    batch 'CLS.COM' 'KOLVEX.EXE D < TITLE.KEY' 'CALL LEVEL.BAT D:\RUN1' 'D:' 'C:\KOLSNAP.EXE SCREEN.TXT' 'C:'
    dosbox_run --ro
    expect_level D/RUN1 5
    mv "$drive/D/SCREEN.TXT" "$drive/SCREEN.TXT" 2>/dev/null || true
    ls "$drive/D" | grep -qi '^\$KX' && fault "the test file was left behind"
  fi
  screen_row 1 'Kolvex termination Level   5'
  cmp -s "$drive/KOLVEX.RPT" "$work/before" || fault "the read-only report was changed"
  ;;

kolvex_three_runs)
  # Three runs in one DOS session, each bypassed with Esc. The first leaves
  # mode 3 set with its memory kept (0Fh then reports 83h); each run still
  # gives back the screen it found and prints its line two rows below the
  # last one.
  printf '\033 ' >"$drive/ESC.KEY"
  batch 'CLS.COM' 'ECHO Three runs in one session' \
    'KOLVEX.EXE < ESC.KEY' 'CALL LEVEL.BAT RUN1' \
    'KOLVEX.EXE < ESC.KEY' 'CALL LEVEL.BAT RUN2' \
    'KOLVEX.EXE < ESC.KEY' 'CALL LEVEL.BAT RUN3' \
    'KOLSNAP.EXE SCREEN.TXT'
  dosbox_run
  expect_level RUN1 0
  expect_level RUN2 0
  expect_level RUN3 0
  screen_row 0 'Three runs in one session'
  for r in 1 3 5 7; do screen_row $r ''; done
  for r in 2 4 6; do screen_row $r 'Kolvex termination Level   0'; done
  ;;

cpu286)
  # An 80286 and an 8086 (DOSBox-X only): both programs print their line and
  # end with 97 at once, leaving no file and no termination line. Redirected
  # output makes this DOSBox-X trap as the program ends, so the lines are
  # read from the screen: it must be the very picture that ECHO gives of the
  # two lines on a 386, the cursor hidden in both.
  [ "$emulator" = dosbox-x ] || { echo "DOSBox 0.74-3 has no processor below the 386: skipped"; exit $skip; }
  printf '\xb4\x01\xb9\x00\x20\xcd\x10\xb8\x00\x4c\xcd\x21' >"$drive/NOCURSOR.COM"  # INT 10h 01h, CX = 2000h
  line() { printf '%s.EXE needs an 80386 or later processor.' "$1"; }
  batch 'CLS.COM' "ECHO $(line KOLVEX)" "ECHO $(line KOLSNAP)" 'NOCURSOR.COM'
  dosbox_run --screen "$work/expected.ppm"
  # A picture with text in it, not a blank one.
  [ "$(tail -c +16 "$work/expected.ppm" | od -An -v -tu1 -w1 | sort -u | wc -l)" -gt 1 ] ||
    fault "the reference screen is blank"
  for cpu in 286 8086; do
    rm -f "$drive"/*.LVL
    batch 'CLS.COM' 'KOLVEX.EXE' 'CALL LEVEL.BAT RUN1' 'KOLSNAP.EXE' 'CALL LEVEL.BAT RUN2' 'NOCURSOR.COM'
    dosbox_run --cpu "$cpu" --screen "$work/$cpu.ppm"
    expect_level RUN1 97
    expect_level RUN2 97
    cmp -s "$work/$cpu.ppm" "$work/expected.ppm" ||
      fault "$cpu: the screen is not the two lines alone"
    ls "$drive" | grep -qiE '^(KOLVEX\.RPT|KOLSNAP\.TXT|\$KX)' && fault "$cpu: a file was written"
  done
  ;;

conformance)
  # The conformance program's lines, as this emulator gave them when the
  # virtual PC was held to them (tests/dos/conformance, docs/conformance.md).
  [ -f "$images/CONFORM.EXE" ] || { echo "no CONFORM.EXE in $images: skipped"; exit $skip; }
  command -v mcopy >/dev/null || { echo "mtools is not installed: skipped"; exit $skip; }
  cp "$images/CONFORM.EXE" "$drive/"
  # Drive D: a FAT disk with the program's 4096 bytes free and no more
  # (conformance::FreeRoom), mounted by the emulator's own FAT code (a host
  # folder never fills).
  "$here/make_disk.sh" "$drive/FULL.IMG" 10 --room 4096
  chmod 666 "$drive/FULL.IMG"  # DOSBox may run as another user and writes its directory
  batch 'IMGMOUNT D FULL.IMG -size 512,63,16,10 -t hdd' 'CONFORM.EXE' 'CALL LEVEL.BAT RUN1'
  dosbox_run
  expect_level RUN1 0
  kept="$here/conformance/$emulator.txt"
  if ! cmp -s "$drive/CONFORM.TXT" "$kept"; then
    fault "CONFORM.TXT differs from $kept:"
    diff "$kept" "$drive/CONFORM.TXT" || true
  fi
  ;;

window_midnight)
  # The instruction-rate window opened 5 ticks before midnight, with a timer
  # handler that restarts TickCount at 0 there as a PC BIOS does.
  [ -f "$images/MIDNIGHT.EXE" ] || { echo "no MIDNIGHT.EXE in $images: skipped"; exit $skip; }
  cp "$images/MIDNIGHT.EXE" "$drive/"
  batch 'MIDNIGHT.EXE' 'CALL LEVEL.BAT RUN1'
  dosbox_run
  expect_level RUN1 0
  [ -f "$drive/WINDOW.DAT" ] || { fault "no WINDOW.DAT"; exit 1; }
  read -r start end count rest < <(od -An -tu4 "$drive/WINDOW.DAT")
  day=$((0x1800B0))
  echo "window from tick $start to tick $end, $count instructions counted"
  [ "$start" -lt "$day" ] && [ "$end" -lt "$start" ] || fault "TickCount did not restart inside the window"
  elapsed=$(( (end + day - start) % day ))
  [ "$elapsed" -eq 16 ] || fault "the window closed after $elapsed ticks, 16 expected"
  [ "$rest" -eq 0 ] || fault "the count is not a multiple of 25"
  # 16 ticks at 10000 instructions a millisecond: about 8.79 million.
  [ "$count" -ge 8600000 ] && [ "$count" -le 8800000 ] ||
    fault "$count instructions in the window, about 8.79 million expected"
  ;;

kolsnap)
  # Ten screen rows under a dated header: a known first row, the default
  # name twice (two records), then a lower-case name given.
  batch 'CLS.COM' 'ECHO Kolsnap takes this row' \
    'KOLSNAP.EXE' 'CALL LEVEL.BAT SNAP1' \
    'KOLSNAP.EXE' 'CALL LEVEL.BAT SNAP2' \
    'KOLSNAP.EXE c:\snap.txt' 'CALL LEVEL.BAT SNAP3'
  dosbox_run
  expect_level SNAP1 0
  expect_level SNAP2 0
  expect_level SNAP3 0
  txt="$drive/KOLSNAP.TXT"
  [ -f "$txt" ] || { fault "no KOLSNAP.TXT"; exit 1; }
  [ "$(size_of "$txt")" -eq $((2 * 889)) ] ||
    fault "KOLSNAP.TXT has $(size_of "$txt") bytes, two records of 889 expected"
  snap_header "$txt" 0 KOLSNAP.TXT || fault "KOLSNAP.TXT does not start with its header"
  snap_header "$txt" 889 KOLSNAP.TXT || fault "the second record has no header"
  # Header: "   at " and a clock text, then CR LF CR LF; row 0 is the echoed line.
  at=$(head -c 69 "$txt" | tail -c 21 | od -An -c | tr -s ' \n' ' ')
  # od shows each character apart: the hours 10 to 12 read "1 0" to "1 2".
  clock='^ +a t +(1 )?[0-9] : [0-5] [0-9] : [0-5] [0-9] +[ap] m \\r \\n \\r \\n $'
  [[ $at =~ $clock ]] || fault "the header has no time: $at"
  row0=$(tail -c +$((69 + 1)) "$txt" | head -c 82)
  [ "$row0" = "$(printf '%-80s\r\n' 'Kolsnap takes this row')" ] || fault "row 0 is not the screen's first row: '$row0'"
  snap="$drive/SNAP.TXT"
  [ -f "$snap" ] || { fault "no SNAP.TXT for c:\\snap.txt"; exit 1; }
  # n = 11: 58 + 11 + 10 rows of 82.
  [ "$(size_of "$snap")" -eq 889 ] || fault "SNAP.TXT has $(size_of "$snap") bytes, 889 expected"
  snap_header "$snap" 0 'C:\SNAP.TXT' || fault "SNAP.TXT does not name C:\\SNAP.TXT in capitals"
  ;;

kolvex_precise)
  # KOLVEX=PRECISE at 3000 and at 30000 cycles, each run beside a default
  # run at the same speed, all in one session. The precise figures of the
  # moves (lines 7 to 11) scale with the emulated speed: ten times the
  # cycles, ten times the figure, within 3%. The default runs still write
  # the default record, the same as the virtual PC's.
  runs="P3 D3 P30 D30"
  for r in $runs; do printf '%s\r ' "$r" >"$drive/$r.KEY"; done
  batch 'SET KOLVEX=PRECISE' 'CONFIG -set "cpu cycles=fixed 3000"' \
    'KOLVEX.EXE < P3.KEY' 'CALL LEVEL.BAT P3' \
    'SET KOLVEX=' 'KOLVEX.EXE < D3.KEY' 'CALL LEVEL.BAT D3' \
    'CONFIG -set "cpu cycles=fixed 30000"' 'SET KOLVEX=precise' \
    'KOLVEX.EXE < P30.KEY' 'CALL LEVEL.BAT P30' \
    'SET KOLVEX=FAST' 'KOLVEX.EXE < D30.KEY' 'CALL LEVEL.BAT D30'
  dosbox_run
  rpt="$drive/KOLVEX.RPT"
  [ -f "$rpt" ] || { fault "no KOLVEX.RPT"; exit 1; }
  for r in $runs; do expect_level "$r" 0; done
  # The records one after the other, each titled with its run's name.
  named_records "$rpt" $runs
  timing_marks $runs
  for r in D3 D30; do
    record_copy "$r" "$work/$r.RPT"
    "$compare" "$work/$r.RPT" "$drive/$r.KEY" || fault "the default record $r differs from the virtual PC's"
  done
  figure_ratios P30 P3 10 D30 D3
  ;;

dist)
  # The disk for DOS users, built as a user builds it, checked with the
  # tools a user has: mtools, fsck.fat and the zip's listing.
  command -v mdir >/dev/null && command -v fsck.fat >/dev/null && command -v zip >/dev/null ||
    { echo "mtools, dosfstools or zip is not installed: skipped"; exit $skip; }
  cmake --build "$images" --target dist >"$work/build.log" 2>&1 || { cat "$work/build.log"; fault "the dist target failed"; exit 1; }
  img="$images/KOLVEX.IMG"
  zip="$images/KOLVEX.ZIP"
  [ "$(size_of "$img")" -eq 1474560 ] || fault "KOLVEX.IMG has $(size_of "$img") bytes, 1474560 expected"
  mdir -i "$img" :: >"$work/mdir" || fault "mdir cannot read KOLVEX.IMG"
  grep -q '^ Volume in drive : is KOLVEX *$' "$work/mdir" || fault "the volume label is not KOLVEX: $(head -1 "$work/mdir")"
  for f in "KOLVEX   EXE" "KOLSNAP  EXE" "KOLVEX   TXT"; do
    grep -q "^$f " "$work/mdir" || fault "mdir does not list $f"
  done
  grep -q '^ *3 files ' "$work/mdir" || fault "KOLVEX.IMG holds other files: $(cat "$work/mdir")"
  for f in KOLVEX.EXE KOLSNAP.EXE KOLVEX.TXT; do
    mcopy -n -i "$img" "::$f" "$work/$f.img" && cmp -s "$work/$f.img" "$images/$f" ||
      fault "$f on the image is not the built $f"
  done
  mtype -i "$img" ::KOLVEX.TXT | cmp -s - "$images/KOLVEX.TXT" || fault "mtype of KOLVEX.TXT is not the manual"
  fsck.fat -n "$img" >"$work/fsck" 2>&1 || { cat "$work/fsck"; fault "fsck.fat -n finds KOLVEX.IMG unclean"; }
  # The zip: the same three files and nothing else.
  cmake -E tar tf "$zip" >"$work/zip_list" || fault "cmake -E tar cannot list KOLVEX.ZIP"
  [ "$(tr -d '\r' <"$work/zip_list")" = "$(printf 'KOLVEX.EXE\nKOLSNAP.EXE\nKOLVEX.TXT')" ] ||
    fault "KOLVEX.ZIP lists: $(cat "$work/zip_list")"
  mkdir "$work/unzipped"
  (cd "$work/unzipped" && cmake -E tar xf "$zip") || fault "KOLVEX.ZIP does not unpack"
  for f in KOLVEX.EXE KOLSNAP.EXE KOLVEX.TXT; do
    cmp -s "$work/unzipped/$f" "$images/$f" || fault "$f in the zip is not the built $f"
  done
  # The manual: DOS text, CR LF only, at most 78 columns, every level.
  txt="$images/KOLVEX.TXT"
  # Every line ends with CR LF, and no CR stands anywhere else.
  [ "$(tail -c 2 "$txt" | od -An -tx1)" = " 0d 0a" ] &&
    awk '{ if (sub(/\r$/, "") != 1 || index($0, "\r")) bad = 1 } END { exit bad }' "$txt" ||
    fault "KOLVEX.TXT has a line end other than CR LF"
  long=$(tr -d '\r' <"$txt" | awk 'length($0) > 78 { print NR": "$0 }')
  [ -z "$long" ] || fault "KOLVEX.TXT has lines over 78 columns: $long"
  LC_ALL=C grep -qaP '[^\x20-\x7e\r\n\xf7]' "$txt" && fault "KOLVEX.TXT has a byte outside its few code page 437 characters"
  levels=$(awk -F'\t' '!/^#/ && NF == 5 && $5 != "-" { print ($1 == "*" ? "other" : $1) }' "$here/../../docs/levels.tsv")
  manual=$(tr -d '\r' <"$txt")
  for n in $levels; do
    grep -qE "^ *$n  [A-Z]" <<<"$manual" || fault "KOLVEX.TXT does not give level $n"
  done
  for n in 0 1 2 3 4 5 6 8 9 12 15 95 97 98 99 103 109; do
    grep -qx "$n" <<<"$levels" || fault "the table gives no DOS meaning for level $n"
  done
  grep -q 'SET KOLVEX=PRECISE' <<<"$manual" || fault "KOLVEX.TXT does not tell of SET KOLVEX=PRECISE"
  # The same sources and SOURCE_DATE_EPOCH give the same image and the same
  # zip, with the files dated then, whatever the times, the modes and the
  # umask the build's files come with: the second build's copies are fresh,
  # private and executable, made under umask 077, two seconds later (FAT
  # times have a resolution of two seconds).
  # (Made beside the build from copies of its files, so that the build's own
  # image keeps the build's time.)
  for n in 1 2; do
    mkdir "$work/epoch$n"
    cp "$images/KOLVEX.EXE" "$images/KOLSNAP.EXE" "$images/KOLVEX.TXT" "$work/epoch$n/"
    [ "$n" -eq 1 ] || chmod 700 "$work/epoch$n"/*
    (
      [ "$n" -eq 1 ] || umask 077
      SOURCE_DATE_EPOCH=1700000000 cmake -DDIR="$work/epoch$n" -DMFORMAT="$(command -v mformat)" \
        -DMCOPY="$(command -v mcopy)" -DZIP="$(command -v zip)" -P "$here/../../cmake/dist.cmake"
    ) || fault "dist.cmake failed"
    [ "$n" -eq 2 ] || sleep 2
  done
  sha256sum "$work"/epoch[12]/KOLVEX.IMG "$work"/epoch[12]/KOLVEX.ZIP | sed "s|$work/||"
  cmp -s "$work/epoch1/KOLVEX.IMG" "$work/epoch2/KOLVEX.IMG" || fault "two images of one SOURCE_DATE_EPOCH differ"
  cmp -s "$work/epoch1/KOLVEX.ZIP" "$work/epoch2/KOLVEX.ZIP" || fault "two zips of one SOURCE_DATE_EPOCH differ"
  grep -q '^KOLVEX   TXT .* 2023-11-14 *22:13' <<<"$(mdir -i "$work/epoch1/KOLVEX.IMG" ::)" ||
    fault "KOLVEX.TXT is not dated by SOURCE_DATE_EPOCH: $(mdir -i "$work/epoch1/KOLVEX.IMG" ::)"
  [ "$(cmake -E tar tvf "$work/epoch1/KOLVEX.ZIP" | grep -c ' 14 Nov  2023 KOL')" -eq 3 ] ||
    fault "KOLVEX.ZIP's files are not dated by SOURCE_DATE_EPOCH: $(cmake -E tar tvf "$work/epoch1/KOLVEX.ZIP")"
  # The build's own image has the build's time.
  grep -q "^KOLVEX   TXT .* $(date -u -r "$img" +%Y-%m-%d)" <<<"$(mdir -i "$img" ::)" ||
    fault "the built KOLVEX.IMG is not dated at its build: $(mdir -i "$img" ::)"
  ;;

floppy)
  # The disk as a user uses it: mounted as drive A:, Kolvex run from there
  # with a typed title, testing C:, its report on A:; then Kolsnap from A:.
  command -v mcopy >/dev/null || { echo "mtools is not installed: skipped"; exit $skip; }
  [ -f "$images/KOLVEX.IMG" ] || { echo "no KOLVEX.IMG in $images (the dist target): skipped"; exit $skip; }
  rm "$drive/KOLVEX.EXE" "$drive/KOLSNAP.EXE"
  img="$drive/KOLVEX.IMG"
  cp "$images/KOLVEX.IMG" "$img"
  chmod 666 "$img"  # DOSBox may run as another user and writes the report there
  printf 'Floppy A: run\r ' >"$drive/TITLE.KEY"
  batch 'IMGMOUNT A C:\KOLVEX.IMG -t floppy' 'CLS' 'A:' \
    'A:\KOLVEX.EXE C < C:\TITLE.KEY' 'CALL C:\LEVEL.BAT C:\RUN1' \
    'A:\KOLSNAP.EXE' 'CALL C:\LEVEL.BAT C:\SNAP1' 'C:'
  dosbox_run
  expect_level RUN1 0
  expect_level SNAP1 0
  mdir -i "$img" :: >"$work/mdir" 2>&1 || fault "mdir cannot read the image after the run"
  grep -qi '^\$KX' <<<"$(ls "$drive")" && fault "the test file was left behind on C:"
  grep -qi '^KOLVEX\.RPT$' <<<"$(ls "$drive")" && fault "the report went to C:, not to A:"
  rpt="$work/KOLVEX.RPT"
  mcopy -n -i "$img" ::KOLVEX.RPT "$rpt" || { fault "no KOLVEX.RPT on the image: $(cat "$work/mdir")"; exit 1; }
  expect_record "$rpt" 'Floppy A: run'
  grep -qaF "$(printf 'Drive:\\Data \367  C:\\$KX10B$')" <<<"$(report_row "$rpt" "$t" 2)" ||
    fault "the report does not name the test drive C:: $(report_row "$rpt" "$t" 2)"
  grep -qa 'Writing Benchmark results to A:Kolvex.Rpt \.\.\.' <<<"$(report_row "$rpt" "$t" 23)" ||
    fault "row 23 does not name A:: $(report_row "$rpt" "$t" 23)"
  snap="$work/KOLSNAP.TXT"
  mcopy -n -i "$img" ::KOLSNAP.TXT "$snap" || { fault "no KOLSNAP.TXT on the image"; exit 1; }
  [ "$(size_of "$snap")" -eq 889 ] || fault "KOLSNAP.TXT has $(size_of "$snap") bytes, 889 expected"
  snap_header "$snap" 0 KOLSNAP.TXT || fault "KOLSNAP.TXT does not start with its header"
  row1=$(tail -c +$((69 + 82 + 1)) "$snap" | head -c 80)
  [ "$row1" = "$(printf '%-80s' 'Kolvex termination Level   0')" ] || fault "Kolsnap's row 1 is '$row1'"
  fsck.fat -n "$img" >"$work/fsck" 2>&1 || { cat "$work/fsck"; fault "the image is unclean after the run"; }
  ;;

*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac

if [ "$fail" -ne 0 ]; then
  echo "files on drive C:"; ls -la "$drive"
  exit 1
fi
echo "$case_name: passed"
