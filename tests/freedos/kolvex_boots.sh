# Boots of FreeDOS under QEMU or Bochs that run KOLVEX.EXE, for the scripts
# that run it at a fixed instruction rate (the exactness and agreement
# checks, the reference records): through the FreeDOS runner
# (run_freedos.js) or the Bochs runner (../bochs/run_bochs.js), each boot
# with a fresh C: holding KOLVEX.EXE and the keys of its runs. Sourced, not
# run; the caller runs under set -e.

kolvex_boots_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# freedos_floppy: the FreeDOS boot floppy the runs boot, FREEDOS_IMG or
# ../shared/freedos/FREEDOS.IMG beside the project.
freedos_floppy() { echo "${FREEDOS_IMG:-$kolvex_boots_dir/../../../shared/freedos/FREEDOS.IMG}"; }

# boot_floppy: the boot floppy of kolvex_boot's machine, REAL_DOS_FLOPPY (a
# real-DOS case's other machine, MS-DOS 4.00's) or FreeDOS's.
boot_floppy() { echo "${REAL_DOS_FLOPPY:-$(freedos_floppy)}"; }

# jemmex_exe: the memory manager, JEMMEX_EXE or ../shared/jemm/JEMMEX.EXE
# beside the project.
jemmex_exe() { echo "${JEMMEX_EXE:-$kolvex_boots_dir/../../../shared/jemm/JEMMEX.EXE}"; }

# jemmex_floppy OUT: the FreeDOS boot floppy with JEMMEX.EXE on it and the
# CONFIG.SYS that loads it first (as ../shared/jemm/README.md gives it).
jemmex_floppy() {
  cp "$(freedos_floppy)" "$1"
  chmod 644 "$1"
  printf '%s\r\n' 'SWITCHES=/N' 'DEVICE=A:\JEMMEX.EXE' 'DOS=HIGH' 'FILES=20' 'BUFFERS=20' \
    'SHELL=A:\COMMAND.COM /E:512 /MSG /P' | mcopy -o -i "$1" - ::CONFIG.SYS
  mcopy -o -i "$1" "$(jemmex_exe)" ::JEMMEX.EXE
}

# com1_level LOG NAME: the error level that A:\LEVEL.BAT NAME sent to COM1,
# as a number; nothing when it sent none.
com1_level() {
  local digits
  digits=$(sed -nE "s/^LEVEL $2 ([0-9]{3}) *\r?$/\1/p" "$1" | head -1)
  [ -z "$digits" ] || echo $((10#$digits))
}

# kolvex_boot DIR MACHINE IMAGES [--floppy IMG] [--rtc BASE] [--gdb SCRIPT OUT]
# [--trace TICKS OUT] RUN...: one boot of IMG (boot_floppy unless given) on
# MACHINE, a shift N for QEMU at -icount N (10^9 / 2^N instructions a
# second, run_freedos.js) or bochs:IPS for Bochs at IPS instructions a
# second (../bochs/run_bochs.js), KOLVEX.EXE taken from IMAGES; each RUN,
# "P:TITLE" with SET KOLVEX=PRECISE or "D:TITLE" without, types its title, Enter and a key for the closing
# prompt. Leaves the records in DIR/KOLVEX.RPT, in the runs' order, and what
# COM1 got in DIR/COM1.LOG; the options go to the runner (--gdb to QEMU's,
# --trace to Bochs's). Returns 1 with a message when the boot failed, a run
# ended with a level other than 0, or the report does not hold one record a
# run.
kolvex_boot() {
  local dir=$1 images=$3 opts=() lines=('C:') n=0 run mode title level size want=0 runner at floppy
  floppy=$(boot_floppy)
  case $2 in
    bochs:*) runner=(node "$kolvex_boots_dir/../bochs/run_bochs.js" --ips "${2#bochs:}") at="Bochs ips ${2#bochs:}" ;;
    *) runner=(node "$kolvex_boots_dir/run_freedos.js" --icount "$2") at="icount shift $2" ;;
  esac
  shift 3
  while [ $# -gt 0 ]; do
    case $1 in
      --floppy) floppy=$2; shift 2 ;;
      --rtc) opts+=(--rtc "$2"); shift 2 ;;
      --gdb | --trace) opts+=("$1" "$2" "$3"); shift 3 ;;
      *) break ;;
    esac
  done
  mkdir -p "$dir"
  "$kolvex_boots_dir/../dos/make_disk.sh" "$dir/C.IMG" 10
  mcopy -o -i "$dir/C.IMG@@32256" "$images/KOLVEX.EXE" ::
  for run in "$@"; do
    n=$((n + 1))
    mode=${run%%:*} title=${run#*:}
    case $mode in
      P) lines+=('SET KOLVEX=PRECISE') ;;
      D) lines+=('SET KOLVEX=') ;;
      *) echo "kolvex_boot: a run is P:TITLE or D:TITLE, not '$run'" >&2; return 1 ;;
    esac
    printf '%s\r ' "$title" >"$dir/K$n.KEY"
    mcopy -o -i "$dir/C.IMG@@32256" "$dir/K$n.KEY" ::
    lines+=("KOLVEX.EXE < K$n.KEY" "CALL A:\\LEVEL.BAT R$n")
    want=$((want + ${#title} + 7 + 2052))
  done
  printf '%s\r\n' "${lines[@]}" >"$dir/RUN.BAT"
  "${runner[@]}" -t 180 --floppy "$floppy" \
    --hd "$dir/C.IMG" "${opts[@]}" --serial "$dir/COM1.LOG" "$dir/RUN.BAT" ||
    { echo "kolvex_boot: the boot at $at failed" >&2; return 1; }
  for n in $(seq 1 $#); do
    level=$(com1_level "$dir/COM1.LOG" "R$n")
    [ "$level" = 0 ] || { echo "kolvex_boot: run $n at $at ended with level '${level:-none}'" >&2; return 1; }
  done
  mcopy -n -i "$dir/C.IMG@@32256" ::KOLVEX.RPT "$dir/KOLVEX.RPT" ||
    { echo "kolvex_boot: no KOLVEX.RPT after the boot at $at" >&2; return 1; }
  size=$(stat -c %s "$dir/KOLVEX.RPT")
  [ "$size" -eq "$want" ] || { echo "kolvex_boot: KOLVEX.RPT at $at has $size bytes, $# records of $want expected" >&2; return 1; }
}
