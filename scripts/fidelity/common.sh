# Shared by the fidelity scripts: where the builds are, and how a figure is
# handed to all.sh for its table. Sourced, not run.
set -euo pipefail
export LC_ALL=C
fidelity_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
HOST_BUILD=$(cd "$fidelity_root" && realpath -m "${HOST_BUILD:-build/host}")
DOS_BUILD=$(cd "$fidelity_root" && realpath -m "${DOS_BUILD:-build/dos}")

# figure NAME VALUE COMMAND: prints the figure and, under all.sh, adds a row
# to its table.
figure() {
  printf 'FIGURE  %s: %s\n' "$1" "$2"
  if [ -n "${FIDELITY_TABLE:-}" ]; then printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$FIDELITY_TABLE"; fi
}

fidelity_failed=0
fault() { echo "FAULT: $*"; fidelity_failed=1; }
finish() {
  if [ "$fidelity_failed" -ne 0 ]; then echo "FAILED: $(basename "$0")"; exit 1; fi
  echo "passed: $(basename "$0")"
}

need_host() {
  local f
  for f in "$@"; do
    [ -e "$HOST_BUILD/$f" ] || {
      echo "no $HOST_BUILD/$f: build the host programs first (cmake --preset host && cmake --build --preset host)" >&2
      exit 2
    }
  done
}

need_dos() {
  [ -f "$DOS_BUILD/KOLVEX.EXE" ] && [ -f "$DOS_BUILD/KOLVEX.MAP" ] || {
    echo "no $DOS_BUILD/KOLVEX.EXE: build the DOS programs first (cmake --preset dos && cmake --build --preset dos)" >&2
    exit 2
  }
}

need_tool() {
  command -v "$1" >/dev/null || { echo "$1 is not installed (Debian package $2)" >&2; exit 2; }
}

# Start and size (hex) of a function of a DOS image, from its map file: from
# its memory map, since the sections the link dropped are listed before it.
dos_function() {
  awk -v sec=".text.$2" '
    /^Linker script and memory map/ { layout = 1 }
    !layout { next }
    $1 == sec && NF >= 3 { print $2, $3; exit }
    $1 == sec { getline; print $1, $2; exit }' "$1"
}

# The disassembly of a span of the DOS image, one "address<TAB>bytes<TAB>
# instruction" line each. The image is a flat real-mode file loaded at 100h;
# objdump's i8086 mode decodes the 386 operand- and address-size prefixes.
dos_disassemble() {
  local image=$1 start=$2 size=$3
  objdump -D -b binary -m i8086 --adjust-vma=0x100 \
    --start-address=$((start)) --stop-address=$((start + size)) "$image" |
    awk -F'\t' '/^ *[0-9a-f]+:\t/ && NF >= 3 { sub(/:$/, "", $1); gsub(/ /, "", $1); gsub(/ +$/, "", $2); print $1 "\t" $2 "\t" $3 }'
}

# timed_moves_walk WORK: KOLVEX.ELF's code walked from each timed move's
# start edge to the two latches of timer channel 0 around it (dos_walk.py),
# into WORK/walk.txt; and edge_zone, the precise timing's band of counts
# beside a tick edge (bench/precise_timing.cpp), for the expected figures.
# Faults and finishes when either cannot be had. Needs pc_constant.sh.
timed_moves_walk() {
  local work=$1
  objdump -d -M i8086 --no-show-raw-insn -C "$DOS_BUILD/KOLVEX.ELF" >"$work/kolvex.s"
  python3 "$fidelity_root/scripts/fidelity/dos_walk.py" timed-moves "$work/kolvex.s" "$DOS_BUILD/KOLVEX.EXE" \
    "$(pc_constant TimerControlPort)" "$(pc_constant TimerChannel0Port)" "$(pc_constant TickCountOff)" >"$work/walk.txt" ||
    { cat "$work/walk.txt"; fault "the walk through KOLVEX.ELF failed"; finish; }
  edge_zone=$(sed -nE 's/^constexpr uint16_t EdgeZone = ([0-9]+);.*/\1/p' "$fidelity_root/bench/precise_timing.cpp")
  [ -n "$edge_zone" ] || { fault "no EdgeZone in bench/precise_timing.cpp"; finish; }
}

# irq0_samples FILE: the distinct instruction counts of the timer interrupt
# in an IRQ0.TXT (the QEMU or Bochs counter's "IRQ0 N ports P" lines).
irq0_samples() { sed -n 's/^IRQ0 \([0-9][0-9]*\) ports [0-9][0-9]*$/\1/p' "$1" | sort -u; }

