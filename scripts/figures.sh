#!/usr/bin/env bash
# Writes docs/figures.md whole: every measured figure of the project, with
# the date, this machine and the command behind each. Runs every executable
# scripts/figures/*.sh in name order; each prints its section on standard
# output (a "## title" line, a line or two of prose, then one table
# "| figure | value | command |") and its evidence on standard error, which
# goes to build/figures/NAME.log. A part that fails, or prints no such
# table, leaves a section that says so, and the script then exits 1.
#
#   scripts/figures.sh [FILE]          (default docs/figures.md)
#
# FIGURES_PARTS and FIGURES_LOGS name other folders for the parts and their
# logs (its test's).
# Needs what the parts need: the host, dos and wasm builds, valgrind,
# DOSBox, QEMU with the FreeDOS boot floppy, gdb, Chromium (scripts/setup.sh
# installs the packages). Takes a few minutes; the file says how long its
# own run took. scripts/test.sh does not run it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/figures.md}
logs=${FIGURES_LOGS:-$root/build/figures}
mkdir -p "$logs"
cd "$root"

body=$(mktemp)
trap 'rm -f "$body"' EXIT
start=$SECONDS
failed=()
timings=()
parts=${FIGURES_PARTS:-scripts/figures}
for part in "$parts"/*.sh; do
  [ -x "$part" ] || continue
  name=$(basename "$part" .sh)
  echo "figures: $part" >&2
  begin=$SECONDS
  status=0
  "$part" >"$logs/$name.md" 2>"$logs/$name.log" || status=$?
  took=$((SECONDS - begin))
  timings+=("$name $took s")
  if [ "$status" -eq 0 ] && head -n 1 "$logs/$name.md" | grep -q '^## ' &&
    grep -qE '^\| *figure *\| *value *\| *command *\|$' "$logs/$name.md"; then
    cat "$logs/$name.md" >>"$body"
  else
    [ "$status" -ne 0 ] || status="no section of the form ## title, prose, | figure | value | command |"
    why=$(tail -n 1 "$logs/$name.log" 2>/dev/null)
    printf '## %s: not measured\n\n`%s` failed (%s)%s; its output is in %s/%s.log.\n' \
      "$name" "$part" "exit $status" "${why:+: $why}" "${logs#"$root"/}" "$name" >>"$body"
    failed+=("$name")
    echo "figures: $part failed ($status), see $logs/$name.log" >&2
  fi
  echo >>"$body"
done
minutes=$(( (SECONDS - start) / 60 )) seconds=$(( (SECONDS - start) % 60 ))

cpu=$(sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo | head -n 1)
memory=$(awk '/^MemTotal:/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo)
system=$(. /etc/os-release 2>/dev/null && echo "$PRETTY_NAME")
commit=$(git -C "$root" describe --always --dirty 2>/dev/null || echo "no git")
{
  echo "# Measured figures"
  echo
  echo "This file is written whole by \`scripts/figures.sh\`: do not edit it by hand, run that command to measure" \
    "everything again (here it took ${minutes} min ${seconds} s: $(IFS=','; echo "${timings[*]}" | sed 's/,/, /g'))." \
    "The other documents explain these figures and link here instead of quoting them."
  echo
  echo "Measured on $(date -u '+%Y-%m-%d %H:%M UTC') from the sources of commit \`$commit\`, on ${cpu:-an unknown CPU}," \
    "$(nproc) CPUs (nproc), $memory of memory, ${system:-Linux}, $(uname -sr) $(uname -m). The machine is shared with" \
    "other builds, so timings vary from run to run."
  echo
  cat "$body"
} >"$out"
sed -i -e '$ { /^$/ d }' "$out"
echo "figures: wrote $out in ${minutes} min ${seconds} s" >&2
if [ ${#failed[@]} -gt 0 ]; then
  echo "figures: not measured: ${failed[*]}" >&2
  exit 1
fi
