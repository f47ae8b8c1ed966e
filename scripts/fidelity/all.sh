#!/usr/bin/env bash
# Every fidelity check, then a markdown table of the figures and the command
# that made each. Builds the host and DOS programs first (the host and dos
# presets, or HOST_BUILD / DOS_BUILD when set).
#
#   scripts/fidelity/all.sh [--no-build]
#
# With FIDELITY_TABLE naming a file, the figures are left there too, one
# "FIGURE<TAB>VALUE<TAB>COMMAND" a line (scripts/figures/fidelity.sh puts
# them in docs/figures.md).
# Needs valgrind, dosbox, binutils (objdump) and python3, and for the
# QEMU part qemu-system-x86, mtools, nodejs, gdb and the FreeDOS boot floppy
# (FREEDOS_IMG, see docs/real-dos.md). Takes a few minutes; exits 1 when any part
# failed.
source "$(dirname "$0")/common.sh"
here=$(cd "$(dirname "$0")" && pwd)
cd "$fidelity_root"

if [ "${1:-}" != "--no-build" ]; then
  if [ ! -f "$HOST_BUILD/CMakeCache.txt" ]; then
    if [ "$HOST_BUILD" = "$fidelity_root/build/host" ]; then cmake --preset host >/dev/null
    else cmake -S . -B "$HOST_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null; fi
  fi
  cmake --build "$HOST_BUILD" -j8 >/dev/null || { echo "the host build failed" >&2; exit 2; }
  if [ ! -f "$DOS_BUILD/CMakeCache.txt" ]; then
    cmake -S . -B "$DOS_BUILD" --preset dos >/dev/null
  fi
  cmake --build "$DOS_BUILD" >/dev/null || { echo "the DOS build failed" >&2; exit 2; }
fi

if [ -z "${FIDELITY_TABLE:-}" ]; then
  FIDELITY_TABLE=$(mktemp)
  trap 'rm -f "$FIDELITY_TABLE"' EXIT
fi
export FIDELITY_TABLE
: >"$FIDELITY_TABLE"
source "$fidelity_root/scripts/figures/lib/fragment.sh"
parts=(instruction_rate block_moves ticks precise disk_path whole_runs dosbox_cycles qemu_icount)
declare -A result
for part in "${parts[@]}"; do
  echo
  echo "######## $part"
  begin=$(date +%s)
  if "$here/$part.sh"; then result[$part]=pass; else result[$part]=FAIL; fi
  echo "($part: ${result[$part]}, $(( $(date +%s) - begin )) s)"
done

echo
echo "## Fidelity figures ($(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -m), $(nproc) CPUs)"
echo
fragment_table
fragment_rows "$FIDELITY_TABLE"
echo
echo "| part | result |"
echo "|---|---|"
failed=0
for part in "${parts[@]}"; do
  printf '| `scripts/fidelity/%s.sh` | %s |\n' "$part" "${result[$part]}"
  [ "${result[$part]}" = pass ] || failed=1
done
exit $failed
