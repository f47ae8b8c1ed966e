#!/usr/bin/env bash
# The DOS programs end to end in DOSBox.
#
#   dos_test.sh CASE IMAGE_DIR REPORT_COMPARE
#
# IMAGE_DIR holds KOLVEX.EXE and KOLSNAP.EXE (build/dos); REPORT_COMPARE is
# the host tool that checks a report against the virtual PC's. Exits 77
# (skipped) when the DOS build or DOSBox is absent.
set -euo pipefail
export LC_ALL=C  # the files are code page 437 bytes, not UTF-8
case_name=$1
images=$2
compare=${3:-}
here="$(cd "$(dirname "$0")" && pwd)"
skip=77

[ -f "$images/KOLVEX.EXE" ] && [ -f "$images/KOLSNAP.EXE" ] ||
  { echo "no DOS build in $images: skipped"; exit $skip; }
if [ "$case_name" != image ]; then
  command -v dosbox >/dev/null || { echo "dosbox is not installed: skipped"; exit $skip; }
fi

work="$(mktemp -d)"
chmod 755 "$work"  # DOSBox may run as another user (run_dosbox.sh)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
fail=0
fault() { echo "FAULT: $*"; fail=1; }

# A fresh drive C: with the programs and LEVEL.BAT.
drive="$work/c"
mkdir -p "$drive"
cp "$images/KOLVEX.EXE" "$images/KOLSNAP.EXE" "$drive/"
"$here/run_dosbox.sh" --level-bat >"$drive/LEVEL.BAT"

# RUN.BAT from lines given as arguments, DOS line ends, EXIT at the end.
batch() {
  { printf '@ECHO OFF\r\n'; printf '%s\r\n' "$@"; printf 'EXIT\r\n'; } >"$drive/RUN.BAT"
}
dosbox_run() { "$here/run_dosbox.sh" -t 240 "$@" "$drive"; }
level() { tr -d ' \r\n' <"$drive/$1.LVL" 2>/dev/null || echo none; }
expect_level() {
  local got
  got=$(level "$1")
  [ "$got" = "$2" ] || fault "$1: ERRORLEVEL $got, $2 expected"
}
size_of() { stat -c %s "$1"; }
# The 80 characters of report row r (0-24) after a title record of t bytes.
# NUL cells (printed through DOS) become '@' so that the shell can hold them.
report_row() { tail -c +$(( $2 + 82 * $3 + 1 )) "$1" | head -c 80 | tr '\0' '@'; }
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
  batch 'CLS' 'KOLVEX.EXE < TITLE.KEY' 'CALL LEVEL.BAT RUN1' 'KOLSNAP.EXE SCREEN.TXT'
  dosbox_run
  expect_level RUN1 0
  screen_row 0 ''
  screen_row 1 'Kolvex termination Level   0'
  screen_row 2 ''
  rpt="$drive/KOLVEX.RPT"
  [ -f "$rpt" ] || { fault "no KOLVEX.RPT"; exit 1; }
  title=$'? dOSBox 0.74-3, 10000 cycles \r\n\r\n'
  t=${#title}
  [ "$(size_of "$rpt")" -eq $((t + 2052)) ] ||
    fault "KOLVEX.RPT has $(size_of "$rpt") bytes, t + 2052 = $((t + 2052)) expected"
  printf '%s' "$title" >"$work/title"
  head -c "$t" "$rpt" | cmp -s - "$work/title" || fault "the title record is not the typed title"
  ls "$drive" | grep -qi '^\$KX' && fault "the test file was left behind"
  # Every row of the panel against the virtual PC's, figures masked.
  "$compare" "$rpt" "$drive/TITLE.KEY" || fault "the report differs from the virtual PC's"
  # Thirteen rates, each with a figure, and the instruction rate.
  rates=$(for r in 5 6 7 9 10 11 13 14 15 16 17 18 20; do report_row "$rpt" "$t" "$r"; echo; done |
    grep -caE $'\xf7 +[1-9][0-9]{0,2}(,[0-9]{3})? kBytes/Sec' || true)
  [ "$rates" -eq 13 ] || fault "$rates of 13 result rows show a rate in kBytes/Sec"
  row21=$(report_row "$rpt" "$t" 21)
  mips=$(sed -nE 's/.* ([0-9]+\.[0-9]{3})  MIpS.*/\1/p' <<<"$row21")
  echo "instruction rate in DOSBox at 10000 cycles: $mips MIpS"
  # DOSBox runs one instruction per cycle: a pass that counts what it executes
  # shows about 10.000 at 10000 cycles a millisecond.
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
  # DOSBox's own DOS says 5.0: the run ends with 99 before the title.
  printf 'Never read\r ' >"$drive/TITLE.KEY"
  batch 'KOLVEX.EXE < TITLE.KEY > OUT.TXT' 'CALL LEVEL.BAT RUN1'
  dosbox_run -5
  expect_level RUN1 99
  termination_line ' 99' OUT.TXT
  ls "$drive" | grep -qi '^KOLVEX\.RPT$' && fault "a report was written under DOS 5"
  ;;

kolvex_read_only)
  # A report file without write permission: DOS refuses the open with 5
  # (access denied) and the run ends with that code, no create tried, the
  # file untouched.
  printf 'Read-only report\r ' >"$drive/TITLE.KEY"
  printf 'an older record\r\n' >"$drive/KOLVEX.RPT"
  cp "$drive/KOLVEX.RPT" "$work/before"
  chmod a-w "$drive/KOLVEX.RPT"
  batch 'CLS' 'KOLVEX.EXE < TITLE.KEY' 'CALL LEVEL.BAT RUN1' 'KOLSNAP.EXE SCREEN.TXT'
  dosbox_run
  expect_level RUN1 5
  screen_row 1 'Kolvex termination Level   5'
  cmp -s "$drive/KOLVEX.RPT" "$work/before" || fault "the read-only report was changed"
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
  batch 'CLS' 'ECHO Kolsnap takes this row' \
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
  printf '\014\r\n\n\020 Output to KOLSNAP.TXT   on ' >"$work/head"
  head -c 33 "$txt" | cmp -s - "$work/head" || fault "KOLSNAP.TXT does not start with its header"
  tail -c +890 "$txt" | head -c 33 | cmp -s - "$work/head" || fault "the second record has no header"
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
  printf '\014\r\n\n\020 Output to C:\\SNAP.TXT   on ' >"$work/head"
  head -c 33 "$snap" | cmp -s - "$work/head" || fault "SNAP.TXT does not name C:\\SNAP.TXT in capitals"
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
