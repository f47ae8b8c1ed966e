#!/usr/bin/env bash
# scripts/boot_floppy.sh on floppies made here with mtools (no DOS boots):
# what it refuses, each with its sentence and status 1 and no image left;
# what it makes of a boot floppy of each size; that it never changes its
# input and makes the same bytes twice.
#   boot_floppy_test.sh DOS_BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$here/../../scripts/boot_floppy.sh
export DOS_BUILD=$(realpath "$1") SOURCE_DATE_EPOCH=1735689600 MTOOLS_SKIP_CHECK=1
[ -f "$DOS_BUILD/KOLVEX.TXT" ] || { echo "no KOLVEX.TXT in $DOS_BUILD (the dist build): skipped"; exit 77; }
command -v mformat >/dev/null || { echo "no mtools: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
faults=0
fault() { echo "FAULT: $*"; faults=$((faults + 1)); }

# A floppy of KB kilobytes holding the named files (NAME=TEXT).
floppy() {
  local img=$1 kb=$2
  shift 2
  mformat -C -f "$kb" -N 12345678 -i "$img" ::
  for f in "$@"; do
    printf '%s' "${f#*=}" >"${f%%=*}"
    mcopy -i "$img" "${f%%=*}" ::/
    rm "${f%%=*}"
  done
}
floppy FREE.IMG 1440 KERNEL.SYS=kernel CONFIG.SYS=FILES=20 AUTOEXEC.BAT=old
floppy MS.IMG 720 IO.SYS=io MSDOS.SYS=dos AUTOEXEC.BAT=old
floppy PC.IMG 1200 IBMBIO.COM=io IBMDOS.COM=dos
floppy NODOS.IMG 1440 IO.SYS=io COMMAND.COM=shell
floppy HALF.IMG 1440 IBMBIO.COM=io
floppy OLD.IMG 1440 KERNEL.SYS=kernel AUTOEXEC.BAT=new AUTOEXEC.OLD=older
# Room left on a floppy, and what the added files take in 512-byte clusters
# (the new AUTOEXEC.BAT is under 2 KB).
free_on() { mdir -i "$1" ::/ | sed -n 's/ bytes free//p' | tr -dc 0-9; }
needed=2048
for f in KOLVEX.EXE KOLSNAP.EXE KOLVEX.TXT; do
  needed=$((needed + ($(stat -c %s "$DOS_BUILD/$f") + 511) / 512 * 512))
done
# FULL: 10 KB free, too little for the files; TIGHT: they fit, with 4 KB
# left, too little for the records of a few runs.
for case in FULL:$((10 * 1024)) TIGHT:$((needed + 4096)); do
  floppy "${case%%:*}.IMG" 1440 KERNEL.SYS=kernel
  head -c $(($(free_on "${case%%:*}.IMG") - ${case#*:})) /dev/zero >FILL.DAT
  mcopy -i "${case%%:*}.IMG" FILL.DAT ::/
done
head -c 1000 /dev/zero >SMALL.IMG
head -c 1474560 /dev/zero >ZERO.IMG
cp FREE.IMG FAT16.IMG
printf '\x00\x00' | dd of=FAT16.IMG bs=1 seek=19 conv=notrunc 2>/dev/null  # total sectors 0: a bigger volume

# Refusals: input, what the sentence must say.
while IFS='|' read -r input words; do
  sum=$(sha256sum "$input")
  set +e
  message=$("$script" "$input" OUT.IMG 2>&1)
  status=$?
  set -e
  [ "$status" = 1 ] || fault "$input: status $status, not 1 ($message)"
  [[ "$message" == *"$words"* ]] || fault "$input: \"$message\" does not say \"$words\""
  [ ! -e OUT.IMG ] || fault "$input: OUT.IMG made although refused"
  ls OUT.IMG.partial.* >/dev/null 2>&1 && fault "$input: a partial image left behind"
  [ "$(sha256sum "$input")" = "$sum" ] || fault "$input changed"
done <<'EOF2'
SMALL.IMG|is 1000 bytes: a boot floppy image of 720 KB, 1.2 MB or 1.44 MB
ZERO.IMG|is not a FAT12 floppy image (its first sector is no boot sector)
FAT16.IMG|is not a FAT12 floppy image (its boot sector says 0 sectors
NODOS.IMG|holds no DOS system files (IO.SYS and MSDOS.SYS, KERNEL.SYS, or IBMBIO.COM and IBMDOS.COM)
HALF.IMG|holds no DOS system files
OLD.IMG|already holds an AUTOEXEC.OLD
FULL.IMG|has too little room for KOLVEX.EXE, KOLSNAP.EXE, KOLVEX.TXT and the new AUTOEXEC.BAT
TIGHT.IMG|has too little room: with the programs added
EOF2
set +e
"$script" FREE.IMG >/dev/null 2>&1; [ $? = 2 ] || fault "one argument: not status 2"
"$script" FREE.IMG FREE.IMG >/dev/null 2>&1; [ $? = 1 ] || fault "OUT.IMG = DOSBOOT.IMG: not refused"
message=$(DOS_BUILD=$work "$script" FREE.IMG OUT.IMG 2>&1)
[[ "$message" == *"KOLVEX.EXE is missing: build it"* ]] || fault "no DOS build: \"$message\""
set -e

# Made: each size; the files added, the old AUTOEXEC.BAT kept, CONFIG.SYS
# and the input untouched, the same bytes twice.
for input in FREE.IMG MS.IMG PC.IMG; do
  sum=$(sha256sum "$input")
  "$script" "$input" A.IMG >/dev/null || fault "$input: refused"
  "$script" "$input" B.IMG >/dev/null
  cmp -s A.IMG B.IMG || fault "$input: two images differ"
  [ "$(sha256sum "$input")" = "$sum" ] || fault "$input changed"
  [ "$(stat -c %s A.IMG)" = "$(stat -c %s "$input")" ] || fault "$input: another size"
  for f in KOLVEX.EXE KOLSNAP.EXE KOLVEX.TXT; do
    mcopy -n -i A.IMG "::/$f" got && cmp -s got "$DOS_BUILD/$f" || fault "$input: $f not the build's"
    rm -f got
  done
  mtype -i A.IMG ::/AUTOEXEC.BAT | grep -q $'^KOLVEX C\r$' || fault "$input: AUTOEXEC.BAT does not run KOLVEX C"
  if mdir -i "$input" ::/AUTOEXEC.BAT >/dev/null 2>&1; then
    [ "$(mtype -i A.IMG ::/AUTOEXEC.OLD)" = old ] || fault "$input: AUTOEXEC.OLD is not the old AUTOEXEC.BAT"
  fi
  # The boot sector and the system files stay where they were.
  cmp -s <(head -c 512 "$input") <(head -c 512 A.IMG) || fault "$input: boot sector changed"
  rm -f A.IMG B.IMG
done
"$script" FREE.IMG C.IMG >/dev/null
[ "$(mtype -i C.IMG ::/CONFIG.SYS)" = FILES=20 ] || fault "CONFIG.SYS not kept"
# Made again from its own output: AUTOEXEC.OLD stays the first floppy's.
"$script" C.IMG D.IMG >/dev/null || fault "own output: refused"
[ "$(mtype -i D.IMG ::/AUTOEXEC.OLD)" = old ] || fault "own output: AUTOEXEC.OLD replaced"
[ "$faults" = 0 ] || exit 1
echo "boot_floppy: every case as expected"
