# The drive C: of a DOSBox run, for the scripts that run the DOS programs
# there (the DOS tests, the reference records, the precise fixture, the
# cycles check): a scratch drive, its key files and RUN.BAT, and the run.
# Sourced, not run; the caller runs under set -e.

dosbox_drive_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# new_drive: a scratch folder $work, removed when the script exits, and in it
# $drive, the folder DOSBox mounts as C:. $work is open to the user that
# run_dosbox.sh runs DOSBox as when started as root; what a run made
# read-only goes too.
new_drive() {
  work=$(mktemp -d)
  chmod 755 "$work"
  trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
  drive=$work/c
  mkdir "$drive"
}

# write_batch LINE...: $drive/RUN.BAT, @ECHO OFF and the lines, each with the
# DOS line end. DOSBox runs nothing given after a batch file: in DOSBox its
# last line is EXIT.
write_batch() {
  {
    printf '@ECHO OFF\r\n'
    printf '%s\r\n' "$@"
  } >"$drive/RUN.BAT"
}

# title_keys FILE TITLE: $drive/FILE, the keys of a titled Kolvex run
# (KOLVEX.EXE < FILE): the title, Enter, and a key for the closing prompt.
title_keys() { printf '%s\r ' "$2" >"$drive/$1"; }

# cycles_line N: the batch line that fixes DOSBox's speed at N cycles
# (CONFIG -set is the same command that -c "config -set" gives).
cycles_line() { printf 'CONFIG -set "cpu cycles=fixed %s"' "$1"; }

# dosbox_report SECONDS [OPTION...]: runs RUN.BAT in DOSBox 0.74-3
# (run_dosbox.sh, DOS 6.22, the reference machine with the OPTIONs, such as
# --set "cpu core=dynamic"), killed after SECONDS. Returns DOSBox's failure,
# or 1 with a message when the run wrote no $drive/KOLVEX.RPT.
dosbox_report() {
  "$dosbox_drive_dir/run_dosbox.sh" -t "$1" "${@:2}" "$drive" || return
  [ -f "$drive/KOLVEX.RPT" ] || { echo "DOSBox wrote no KOLVEX.RPT" >&2; return 1; }
}

# reference_records EXE OUT SUFFIX [LINE...]: the DOSBox reference records,
# EXE at fixed 3000, 10000 and 30000 cycles in one session after the batch
# lines LINE... (SET KOLVEX=PRECISE for the precise ones), titled
# "DOSBox 0.74-3, cycles fixed N" and SUFFIX; the report copied to OUT.
reference_records() {
  local exe=$1 out=$2 suffix=$3 n
  shift 3
  new_drive
  cp "$exe" "$drive/KOLVEX.EXE"
  local runs=("$@")
  for n in 3000 10000 30000; do
    title_keys "K$n.TXT" "DOSBox 0.74-3, cycles fixed $n$suffix"
    runs+=("$(cycles_line "$n")" "KOLVEX.EXE < K$n.TXT")
  done
  write_batch "${runs[@]}" EXIT
  dosbox_report 280
  mkdir -p "$(dirname "$out")"
  cp "$drive/KOLVEX.RPT" "$out"
  echo "wrote $out ($(stat -c %s "$out") bytes)"
}
