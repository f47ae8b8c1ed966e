# KOLVEX.EXE at several load addresses in one boot of FreeDOS under QEMU
# with the memory manager JEMMEX and without -icount, where QEMU translates
# the guest's code and a store into a page that holds translated code takes
# a slow path: the load-address test (load_address_test.sh) and the figure
# script (scripts/figures/load_address.sh). Sourced, not run; the caller
# sources kolvex_boots.sh first and runs under set -e.
#
# Under JEMMEX (an XMS manager) FreeCOM keeps only a stub in low memory
# while a program runs and swaps itself back in over the program's memory
# afterwards, so KOLVEX.EXE loads low, over the code the shell ran there.

load_layouts_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# kolpad_com OUT: the pad program (kolpad.S) as a COM image.
kolpad_com() {
  local obj status=0
  obj=$(mktemp --suffix=.o)
  { gcc -m32 -c -o "$obj" "$load_layouts_dir/kolpad.S" &&
      ld -m elf_i386 -Ttext=0x100 -e _start --oformat binary -o "$1" "$obj"; } || status=$?
  rm -f "$obj"
  return $status
}

# load_layouts_missing: what a boot needs that is not there, one line; none
# when all is.
load_layouts_missing() {
  local floppy
  floppy=$(freedos_floppy)
  if [ ! -f "$floppy" ]; then echo "no FreeDOS boot floppy at $floppy (set FREEDOS_IMG to one, see the README)"
  elif [ ! -f "$(jemmex_exe)" ]; then echo "no JEMMEX.EXE at $(jemmex_exe) (set JEMMEX_EXE to one, see ../shared/jemm/README.md)"
  else
    local tool
    for tool in qemu-system-i386:qemu-system-x86 mcopy:mtools node:nodejs gcc:gcc ld:binutils python3:python3; do
      command -v "${tool%%:*}" >/dev/null || { echo "${tool%%:*} is not installed (Debian package ${tool#*:}, scripts/setup.sh)"; return; }
    done
  fi
}

# load_layouts_boot DIR IMAGES LAYOUTS RUNS: one boot; after SET
# KOLVEX=PRECISE, LAYOUTS times: a pad of 64 paragraphs (but the first
# time), the probe's LOAD line to COM1, then RUNS titled runs of KOLVEX.EXE
# from IMAGES ("layout L run R"). Leaves the records in DIR/KOLVEX.RPT and
# what COM1 got in DIR/COM1.LOG. Returns 1 with a message when the boot
# failed, a run ended with a level other than 0, or a record is missing.
load_layouts_boot() {
  local dir=$1 images=$2 layouts=$3 runs=$4 lines=('C:' 'SET KOLVEX=PRECISE') l r n=0 title level want=0
  mkdir -p "$dir"
  "$load_layouts_dir/../dos/make_disk.sh" "$dir/C.IMG" 10
  jemmex_floppy "$dir/A.IMG"
  kolpad_com "$dir/KOLPAD.COM" || { echo "load_layouts_boot: kolpad.S did not assemble" >&2; return 1; }
  mcopy -o -i "$dir/C.IMG@@32256" "$images/KOLVEX.EXE" "$dir/KOLPAD.COM" ::
  for l in $(seq 1 "$layouts"); do
    [ "$l" -eq 1 ] || lines+=('KOLPAD.COM 64')
    lines+=('KOLPAD.COM >COM1')
    for r in $(seq 1 "$runs"); do
      n=$((n + 1))
      title="layout $l run $r"
      printf '%s\r ' "$title" >"$dir/K$n.KEY"
      mcopy -o -i "$dir/C.IMG@@32256" "$dir/K$n.KEY" ::
      lines+=("KOLVEX.EXE < K$n.KEY" "CALL A:\\LEVEL.BAT R$n")
      want=$((want + ${#title} + 7 + 2052))
    done
  done
  printf '%s\r\n' "${lines[@]}" >"$dir/RUN.BAT"
  # Without -icount the runs take the host's time: some 6 s each here.
  node "$load_layouts_dir/run_freedos.js" -t $((60 + 40 * n)) --floppy "$dir/A.IMG" --no-icount --ide \
    --hd "$dir/C.IMG" --serial "$dir/COM1.LOG" "$dir/RUN.BAT" ||
    { echo "load_layouts_boot: the boot under JEMMEX failed" >&2; return 1; }
  for r in $(seq 1 "$n"); do
    level=$(com1_level "$dir/COM1.LOG" "R$r")
    [ "$level" = 0 ] || { echo "load_layouts_boot: run $r ended with level '${level:-none}'" >&2; return 1; }
  done
  mcopy -n -i "$dir/C.IMG@@32256" ::KOLVEX.RPT "$dir/KOLVEX.RPT" ||
    { echo "load_layouts_boot: no KOLVEX.RPT after the boot" >&2; return 1; }
  [ "$(stat -c %s "$dir/KOLVEX.RPT")" -eq "$want" ] ||
    { echo "load_layouts_boot: KOLVEX.RPT has $(stat -c %s "$dir/KOLVEX.RPT") bytes, $n records of $want expected" >&2; return 1; }
}
