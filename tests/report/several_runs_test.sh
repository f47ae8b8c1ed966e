#!/usr/bin/env bash
# The several runs of one machine that the documents tell a user to make,
# made as they say and read with kolvex-report --group: the manual's
# FIVE.BAT (docs/kolvex_txt.in) in DOSBox and on FreeDOS and MS-DOS 4.00
# under QEMU, and the shell loop of docs/running.md on the host. Each must
# leave five records of one title that the reader takes as one group of
# five; on a real DOS the batch file also says so, and on a disk too small
# for the test file it stops at the first run and says that it failed.
#
#   several_runs_test.sh dosbox|freedos|msdos4 IMAGE_DIR KOLVEX_REPORT
#   several_runs_test.sh host KOLVEX KOLVEX_REPORT
#
# IMAGE_DIR holds KOLVEX.EXE (build/dos). FreeDOS boots FREEDOS_IMG or
# ../shared/freedos/FREEDOS.IMG beside the project, MS-DOS 4.00 MSDOS4_IMG
# or ../shared/msdos4/MSDOS4_KOLVEX622.IMG (told 6.22 for KOLVEX.EXE). A
# missing build, emulator or image skips the case (exit 77), and under
# CI=true fails it.
set -euo pipefail
export LC_ALL=C
case_name=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
report=$(realpath "$3")
manual=$root/docs/kolvex_txt.in
running=$root/docs/running.md

source "$here/../support/skips.sh"  # unavailable
fail=0
fault() { echo "FAULT: $*"; fail=1; }

# The scratch folder $work; for DOSBox the one its drive C: is made in.
if [ "$case_name" = dosbox ]; then
  source "$root/tests/dos/dosbox_drive.sh"
  new_drive
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# The manual's batch file, as a user types it: its indented lines from
# @ECHO OFF to :END, with DOS line ends.
five_bat() {
  awk '/^  @ECHO OFF$/ { grab = 1; text = "" }
       grab { line = $0; sub(/^  /, "", line); text = text line "\r\n" }
       grab && /^  :END$/ { if (text ~ /REM FIVE\.BAT/) printf "%s", text; grab = 0 }' "$manual"
}
# The title its ECHO line writes, as the reader shows it.
bat_title() { sed -nE 's/^ECHO (.*)> KEYS\.TXT\r$/\1/p' "$1" | sed 's/ *$//'; }

# expect_group REPORT TITLE TIMING: the report holds five records, read as
# one group of five of that title and timing.
expect_group() {
  "$report" --group --json "$1" >"$work/group.json" || { fault "kolvex-report --group failed on $1"; return; }
  python3 - "$work/group.json" "$2" "$3" <<'EOF' || fault "$1: not one group of five runs of '$2' ($3)"
import json, sys
title, timing = sys.argv[2], sys.argv[3]
read = json.load(open(sys.argv[1], encoding="utf-8"))
groups = read["groups"]
ok = (len(read["runs"]) == 5 and len(groups) == 1 and groups[0]["count"] == 5 and groups[0]["title"] == title
      and groups[0]["timing"] == timing and groups[0]["runs"] == [1, 2, 3, 4, 5]
      and all(line["count"] == 5 for line in groups[0]["figures"]))
if not ok:
    print(json.dumps(groups, indent=1)[:3000], file=sys.stderr)
sys.exit(0 if ok else 1)
EOF
}

# The text rows of a screen file of run_freedos.js (25 rows of 80 cells).
screen_rows() {
  head -c 4000 "$1" | od -An -v -tu1 | tr -s ' \n' ' ' |
    awk '{ for (r = 0; r < 25; r++) { line = ""
             for (c = 0; c < 80; c++) { v = $(r * 160 + c * 2 + 1); line = line (v >= 32 && v < 127 ? sprintf("%c", v) : " ") }
             sub(/ +$/, "", line); print line } }'
}

# FIVE.BAT on a real DOS in QEMU, on a fresh C: of CYLINDERS cylinders;
# the screen's rows in $work/SCREEN.TXT, the report (if any) in
# $work/KOLVEX.RPT.
qemu_five() {
  local floppy=$1 cylinders=$2 c=$work/C.IMG
  rm -f "$c" "$work/KOLVEX.RPT"
  "$root/tests/dos/make_disk.sh" "$c" "$cylinders" >/dev/null
  mcopy -o -i "$c@@32256" "$images/KOLVEX.EXE" "$work/FIVE.BAT" ::
  printf '%s\r\n' 'C:' 'CALL FIVE.BAT' >"$work/RUN.BAT"
  node "$root/tests/freedos/run_freedos.js" -t 150 --floppy "$floppy" --hd "$c" \
    --screen "$work/SCREEN.BIN" "$work/RUN.BAT" >"$work/runner.log" 2>&1 ||
    { fault "the boot did not end: $(tail -3 "$work/runner.log")"; return; }
  screen_rows "$work/SCREEN.BIN" >"$work/SCREEN.TXT"
  mcopy -n -i "$c@@32256" ::KOLVEX.RPT "$work/KOLVEX.RPT" 2>/dev/null || true
}

case $case_name in
  dosbox | freedos | msdos4)
    images=$(realpath -m "$2")
    [ -f "$images/KOLVEX.EXE" ] || unavailable "no DOS build in $images"
    five_bat >"$work/FIVE.BAT"
    [ -s "$work/FIVE.BAT" ] || { echo "FAULT: no FIVE.BAT in $manual"; exit 1; }
    title=$(bat_title "$work/FIVE.BAT")
    [ -n "$title" ] || { echo "FAULT: FIVE.BAT of the manual writes no KEYS.TXT"; exit 1; }
    command -v python3 >/dev/null || unavailable "python3 is not installed (scripts/setup.sh)"
    ;;
  host)
    kolvex=$(realpath "$2")
    [ -x "$kolvex" ] || { echo "FAULT: no kolvex at $2"; exit 1; }
    ;;
  *) echo "usage: several_runs_test.sh dosbox|freedos|msdos4 IMAGE_DIR KOLVEX_REPORT | host KOLVEX KOLVEX_REPORT" >&2
     exit 2 ;;
esac

case $case_name in
  dosbox)
    command -v dosbox >/dev/null || unavailable "dosbox is not installed (scripts/setup.sh)"
    cp "$images/KOLVEX.EXE" "$work/FIVE.BAT" "$drive/"
    write_batch "$(cycles_line 30000)" 'CALL FIVE.BAT' EXIT
    dosbox_report 240 || fault "DOSBox did not run FIVE.BAT to its end"
    [ -f "$drive/KOLVEX.RPT" ] && expect_group "$drive/KOLVEX.RPT" "$title" ticks
    ;;
  freedos | msdos4)
    if [ "$case_name" = freedos ]; then
      floppy=${FREEDOS_IMG:-$root/../shared/freedos/FREEDOS.IMG}
    else
      floppy=${MSDOS4_IMG:-$root/../shared/msdos4/MSDOS4_KOLVEX622.IMG}
    fi
    [ -f "$floppy" ] || unavailable "no boot floppy at $floppy"
    command -v qemu-system-i386 >/dev/null || unavailable "qemu-system-i386 is not installed (scripts/setup.sh)"
    command -v mcopy >/dev/null || unavailable "mtools is not installed (scripts/setup.sh)"
    command -v node >/dev/null || unavailable "node is not installed (scripts/setup.sh)"
    qemu_five "$floppy" 10
    [ "$(grep -c '^Kolvex termination Level   0$' "$work/SCREEN.TXT")" = 5 ] ||
      fault "five runs with level 0 expected on the screen: $(cat "$work/SCREEN.TXT")"
    grep -qxF 'Five runs are in KOLVEX.RPT.' "$work/SCREEN.TXT" || fault "FIVE.BAT did not say that it ended well"
    [ -f "$work/KOLVEX.RPT" ] && expect_group "$work/KOLVEX.RPT" "$title" ticks
    # A C: of three cylinders (1.5 MB) has no room for the 2 MB test file:
    # the first run ends with 103, and the batch file stops there.
    qemu_five "$floppy" 3
    [ "$(grep -c '^Kolvex termination Level' "$work/SCREEN.TXT")" = 1 ] &&
      grep -qxF 'Kolvex termination Level 103' "$work/SCREEN.TXT" ||
      fault "one run, ended with 103, expected on the small disk: $(cat "$work/SCREEN.TXT")"
    grep -q '^A run failed: ' "$work/SCREEN.TXT" || fault "FIVE.BAT did not say that a run failed"
    grep -q '^Five runs are' "$work/SCREEN.TXT" && fault "FIVE.BAT said five runs after a failed one"
    ;;
  host)
    # The doc's loop, run where its paths lead: build/host/kolvex here.
    loop=$(sed -nE 's/^      (for run in .*kolvex.*)$/\1/p' "$running")
    read_line=$(sed -nE 's/^      (build\/host\/kolvex-report --group .*)$/\1/p' "$running")
    [ -n "$loop" ] && [ -n "$read_line" ] || { echo "FAULT: no loop in $running"; exit 1; }
    mkdir -p "$work/build/host"
    ln -s "$kolvex" "$work/build/host/kolvex"
    ln -s "$(realpath "$report")" "$work/build/host/kolvex-report"
    (cd "$work" && bash -c "$loop" >/dev/null 2>"$work/err.txt") || fault "the loop failed: $(cat "$work/err.txt")"
    title=$(sed -nE "s/.*printf '([^\\]*)\\\\r .*/\\1/p" <<<"$loop")
    timing=ticks
    [[ $loop == *--precise* ]] && timing=precise
    expect_group "$work/KOLVEX.RPT" "$title" "$timing"
    (cd "$work" && bash -c "$read_line" >"$work/table.txt") || fault "'$read_line' failed"
    grep -qF "($timing, 5" "$work/table.txt" || fault "the table names no group of five: $(head -5 "$work/table.txt")"
    ;;
esac
[ $fail = 0 ] && echo "several runs, $case_name: passed"
exit $fail
