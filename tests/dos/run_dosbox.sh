#!/usr/bin/env bash
# Runs a batch file in DOSBox without a display or sound.
#
#   run_dosbox.sh [-t SECONDS] [-5] DIR
#
# DIR becomes drive C: and its RUN.BAT runs there; RUN.BAT must end with EXIT
# (DOSBox runs nothing given after a batch file). Unless -5 is given, DOS
# reports version 6.22 (DOSBox's own DOS says 5.0). A private configuration
# and HOME keep the user's DOSBox settings out of the run. Started as root, it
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

seconds=120
ver="6 22"
while [ $# -gt 1 ]; do
  case "$1" in
    -t) seconds="$2"; shift 2 ;;
    -5) ver=""; shift ;;
    *) echo "usage: $0 [-t SECONDS] [-5] DIR" >&2; exit 2 ;;
  esac
done
dir="$(cd "${1:?usage: $0 [-t SECONDS] [-5] DIR}" && pwd)"
[ -f "$dir/RUN.BAT" ] || { echo "no RUN.BAT in $dir" >&2; exit 2; }

private="$(mktemp -d)"
trap 'rm -rf "$private"' EXIT
cat > "$private/dosbox.conf" <<'CONF'
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=auto
cycles=fixed 10000
[mixer]
nosound=true
[autoexec]
CONF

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
