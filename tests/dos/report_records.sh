# The records of a KOLVEX.RPT and the headers of a Kolsnap file, for the
# scripts that check the reports of DOS runs (tests/dos/dos_test.sh,
# tests/freedos/freedos_test.sh). Sourced, not run; the caller defines fault
# MESSAGE, which notes a failure and goes on.

size_of() { stat -c %s "$1"; }

# bytes_at FILE AT COUNT: COUNT bytes of FILE from byte AT (fewer at its end).
# One reader of the file that writes once and is read to the end: a pipe of
# tail into head loses the race with head on a file of 8 KiB or more (tail's
# second write finds head gone), and under pipefail the caller then stops.
bytes_at() { dd if="$1" iflag=skip_bytes,count_bytes skip="$2" count="$3" bs=64K status=none; }

# expect_record FILE TITLE: FILE holds one Kolvex record titled TITLE: the
# title record ("? TITLE ", CR LF CR LF) and 2052 bytes of rows. Sets t, the
# title record's length.
expect_record() {
  local title="? $2 "$'\r\n\r\n'
  t=${#title}
  [ "$(size_of "$1")" -eq $((t + 2052)) ] ||
    fault "$(basename "$1") has $(size_of "$1") bytes, t + 2052 = $((t + 2052)) expected"
  head -c "$t" "$1" | cmp -s - <(printf '%s' "$title") || fault "the title record is not the typed title"
}

# snap_header FILE AT NAME [AFTER]: true when the Kolsnap record at byte AT
# of FILE starts with its header naming NAME (form feed, CR LF, LF, the
# arrow, "Output to NAME   on "), followed by AFTER where given. ASCII only.
snap_header() {
  local head
  head=$(printf '\014\r\n\n\020 Output to %s   on %s' "$3" "${4:-}")
  bytes_at "$1" "$2" "${#head}" | cmp -s - <(printf '%s' "$head")
}

# report_row FILE T R: the 80 characters of row R (0-24) of the record that
# starts FILE, after a title record of T bytes. NUL cells (printed through
# DOS) become '@' so that the shell can hold them.
report_row() { bytes_at "$1" $(( $2 + 82 * $3 )) 80 | tr '\0' '@'; }

# named_records RPT RUN...: RPT holds one record for each RUN, in order, each
# titled with the run's name ("? NAME ", CR LF CR LF). Sets where each
# starts (record_at) and its title record's length (record_title), and
# faults a file of any other size.
declare -A record_at record_title
named_records() {
  local rpt=$1 r offset=0
  shift
  record_file=$rpt
  for r in "$@"; do
    record_at[$r]=$offset
    record_title[$r]=$(( ${#r} + 7 ))
    offset=$(( offset + ${#r} + 7 + 2052 ))
  done
  [ "$(stat -c %s "$rpt")" -eq "$offset" ] ||
    fault "$(basename "$rpt") has $(stat -c %s "$rpt") bytes, $# records of $offset expected"
}

# record_row RUN R: row R of RUN's record; record_figure RUN R: the figure of
# that result row (positions 1-9 of its rate text, columns 46-54), digits
# only; record_copy RUN FILE: the record alone in FILE.
record_row() { report_row "$record_file" $(( record_at[$1] + record_title[$1] )) "$2"; }
record_figure() { record_row "$1" "$2" | cut -c47-55 | tr -d ', '; }
record_copy() { bytes_at "$record_file" "${record_at[$1]}" $(( record_title[$1] + 2052 )) >"$2"; }

# timing_marks RUN...: every transfer and composite figure of a run whose
# name starts with P is marked '=' and its footer names the precise timing;
# of any other run, marked '≈' with the default footer.
timing_marks() {
  local r mark notice marked
  for r in "$@"; do
    case $r in
      P*) mark='='; notice='Precise timings: 1/1193182 sec' ;;
      *) mark=$'\xf7'; notice='Disk, RAM and video throughput' ;;
    esac
    marked=$(for row in 5 6 7 9 10 11 13 14 15 16 17 18 20; do record_row "$r" "$row"; echo; done |
      grep -caE "@$mark +[0-9][0-9,]* kBytes/Sec@" || true)
    [ "$marked" -eq 13 ] || fault "$r: $marked of 13 result rows carry the mark '$mark'"
    [ "$(record_row "$r" 24 | cut -c28-57)" = "$notice" ] || fault "$r: the footer's notice is not '$notice'"
  done
}

# figure_ratios FAST SLOW RATIO FAST_TICKS SLOW_TICKS: the precise figures of
# the moves (lines 7 to 11) of run FAST over those of run SLOW, a table with
# the default runs' figures beside them; each ratio within 3% of RATIO.
figure_ratios() {
  local pair line row fast slow ratio
  echo "line | $1 | $2 | ratio | $4 | $5"
  for pair in 7:15 8:14 9:13 10:16 11:17; do
    line=${pair%:*} row=${pair#*:}
    fast=$(record_figure "$1" "$row") slow=$(record_figure "$2" "$row")
    ratio=$(awk -v a="$fast" -v b="$slow" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "none" }')
    echo "$line | $fast | $slow | $ratio | $(record_figure "$4" "$row") | $(record_figure "$5" "$row")"
    awk -v r="$ratio" -v want="$3" 'BEGIN { exit !(r >= want * 0.97 && r <= want * 1.03) }' ||
      fault "line $line: precise figures $fast and $slow, a ratio of $ratio, $3 within 3% expected"
  done
}
