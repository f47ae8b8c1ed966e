#!/usr/bin/env bash
# Runs a batch file in DOSBox without a display or sound.
#
#   run_dosbox.sh [-t SECONDS] [-5] [--set "SECTION KEY=VALUE"]... DIR
#   run_dosbox.sh [--set "SECTION KEY=VALUE"]... --print-conf
#
# DIR becomes drive C: and its RUN.BAT runs there; RUN.BAT must end with EXIT
# (DOSBox runs nothing given after a batch file). Unless -5 is given, DOS
# reports version 6.22 (DOSBox's own DOS says 5.0). The machine is that of
# the reference runs, tools/report/references/dosbox_machine.conf; each
# --set overrides one of its settings for this run alone (as DOSBox's CONFIG
# -set names it: --set "cpu core=dynamic"), and --print-conf prints the
# configuration DOSBox would be given, runs nothing and needs no DIR. A
# private configuration and HOME keep the user's DOSBox settings out of the
# run. Started as root, it
# runs DOSBox as the unprivileged user 65534, so that a file without write
# permission is refused for writing as DOS refuses a read-only file (root may
# write anything); DIR is then opened up to that user. A run that does not
# end within SECONDS (default 120) is killed; the script then exits with 124.
#
# For the exit codes of programs, write LEVEL.BAT into DIR with
#   run_dosbox.sh --level-bat > DIR/LEVEL.BAT
# and call it after a program in RUN.BAT: CALL LEVEL.BAT NAME leaves the
# ERRORLEVEL in NAME.LVL.
set -euo pipefail

if [ "${1:-}" = "--level-bat" ]; then
  # IF ERRORLEVEL n is true for n and above: the first test from the top
  # that holds names the level. (DOSBox opens a line's redirection even when
  # its IF fails, so each level has its own ECHO line behind a label.)
  printf '@ECHO OFF\r\n'
  for n in $(seq 255 -1 1); do
    printf 'IF ERRORLEVEL %d GOTO L%d\r\n' "$n" "$n"
  done
  printf 'GOTO L0\r\n'
  for n in $(seq 255 -1 0); do
    printf ':L%d\r\nECHO %d >%%1.LVL\r\nGOTO END\r\n' "$n" "$n"
  done
  printf ':END\r\n'
  exit 0
fi

here=$(cd "$(dirname "$0")" && pwd)
machine=$here/../../tools/report/references/dosbox_machine.conf
usage="usage: $0 [-t SECONDS] [-5] [--set \"SECTION KEY=VALUE\"]... DIR | [--set ...]... --print-conf"
seconds=120
ver="6 22"
settings=()
print_conf=false
while [ $# -gt 0 ]; do
  case "$1" in
    -t) seconds="$2"; shift 2 ;;
    -5) ver=""; shift ;;
    --set) [ $# -gt 1 ] || { echo "$usage" >&2; exit 2; }; settings+=("$2"); shift 2 ;;
    --print-conf) print_conf=true; shift ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) break ;;
  esac
done

# with_settings SETTING...: the machine's configuration on standard output
# with the settings in it, as web/page/dosbox_conf.js's withSettings makes
# it: a key its section holds takes the new value where it stands, a key the
# section lacks goes at the section's end, a section the file lacks at the
# end, in the order given; of two settings of one key the later wins.
with_settings() {
  awk '
    BEGIN {
      for (i = 2; i < ARGC; i++) {
        s = ARGV[i]; delete ARGV[i]
        if (s !~ /^[a-z0-9]+ [a-z0-9_]+=/ || s ~ /^autoexec /) {
          print "not a setting (SECTION KEY=VALUE): \"" s "\"" > "/dev/stderr"; failed = 1; exit 2
        }
        sp = index(s, " "); eq = index(s, "=")
        id = substr(s, 1, eq - 1)
        if (!(id in value)) { n++; order[n] = id; sec[n] = substr(s, 1, sp - 1); key[n] = substr(s, sp + 1, eq - sp - 1) }
        value[id] = substr(s, eq + 1)
      }
    }
    function flush(section,   i) {
      for (i = 1; i <= n; i++)
        if (sec[i] == section && !(order[i] in done)) { print key[i] "=" value[order[i]]; done[order[i]] = 1 }
    }
    /^\[.*\][ \t\r]*$/ {
      flush(section)
      h = $0; sub(/[ \t\r]*$/, "", h)
      section = tolower(substr(h, 2, length(h) - 2))
      print; next
    }
    {
      if (match($0, /^[ \t]*[^#= \t][^=]*=/)) {
        k = substr($0, 1, RLENGTH - 1); sub(/^[ \t]+/, "", k); sub(/[ \t]+$/, "", k)
        id = section " " tolower(k)
        if (id in value) { print substr(id, index(id, " ") + 1) "=" value[id]; done[id] = 1; next }
      }
      print
    }
    END {
      if (failed) exit 2
      flush(section)
      for (i = 1; i <= n; i++) if (!(order[i] in done)) { print "[" sec[i] "]"; flush(sec[i]) }
    }' "$machine" "$@"
}

with_settings ${settings[@]+"${settings[@]}"} >/dev/null || exit 2

# The configuration DOSBox is given: no window to open, the machine, and an
# empty autoexec (the commands come on the command line).
conf() {
  printf '[sdl]\nfullscreen=false\noutput=surface\n'
  with_settings ${settings[@]+"${settings[@]}"}
  printf '[autoexec]\n'
}
if $print_conf; then
  [ $# -eq 0 ] || { echo "$usage" >&2; exit 2; }
  conf
  exit
fi
[ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
dir="$(cd "$1" && pwd)"
[ -f "$dir/RUN.BAT" ] || { echo "no RUN.BAT in $dir" >&2; exit 2; }

private="$(mktemp -d)"
trap 'rm -rf "$private"' EXIT
conf >"$private/dosbox.conf"

args=(-conf "$private/dosbox.conf" -noconsole -c "mount c \"$dir\"" -c "c:")
[ -n "$ver" ] && args+=(-c "ver set $ver")
args+=(-c "RUN.BAT")

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 777 "$private" "$dir"
  find "$dir" -mindepth 1 -maxdepth 1 -type f -exec chmod a+r {} +
  # DOSBox would wait at its prompt for ever on a drive it cannot mount.
  "${as_user[@]}" test -r "$dir/RUN.BAT" ||
    { echo "$dir is out of reach of user 65534 (a parent directory is closed)" >&2; exit 2; }
fi

# In the background, so that DOSBox goes too when this script is stopped.
HOME="$private" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout -k 5 "$seconds" "${as_user[@]}" dosbox "${args[@]}" >"$private/out.txt" 2>&1 &
runner=$!
trap 'kill "$runner" 2>/dev/null || true; rm -rf "$private"' EXIT
trap 'exit 143' TERM INT HUP
rc=0
wait "$runner" || rc=$?
if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
  echo "DOSBox did not finish within $seconds s" >&2
  exit 124
fi
exit "$rc"
