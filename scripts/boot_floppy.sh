#!/usr/bin/env bash
# Makes a benchmark boot floppy from a DOS boot floppy:
#
#   scripts/boot_floppy.sh DOSBOOT.IMG OUT.IMG
#
# OUT.IMG is a byte copy of DOSBOOT.IMG, whose boot sector wants its system
# files where they are, with KOLVEX.EXE, KOLSNAP.EXE and KOLVEX.TXT added by
# mtools, its CONFIG.SYS kept and its AUTOEXEC.BAT replaced by one that runs
# the benchmark at boot (the old one kept as AUTOEXEC.OLD). DOSBOOT.IMG is
# only read. The three files come from the DOS build: DOS_BUILD, else
# build/dos (cmake --preset dos && cmake --build --preset dos --target dist).
# The added files are dated SOURCE_DATE_EPOCH when it is set, else now, in
# UTC, so that the same inputs and epoch give the same image byte for byte.
#
# Exit status: 0 made; 1 refused or failed, with a sentence on standard
# error (not a FAT12 floppy of 720 KB, 1.2 MB or 1.44 MB; no DOS system
# files; too little room; the programs not built; mtools missing); 2 usage.
set -euo pipefail
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1 TZ=UTC

refuse() { echo "boot_floppy: $*" >&2; exit 1; }
if [ $# -ne 2 ]; then
  echo "usage: scripts/boot_floppy.sh DOSBOOT.IMG OUT.IMG" >&2
  exit 2
fi
input=$1
output=$2
root=$(cd "$(dirname "$0")/.." && pwd)
dos_build=${DOS_BUILD:-$root/build/dos}

for tool in mcopy mdir mren mtype; do
  command -v "$tool" >/dev/null 2>&1 ||
    refuse "$tool is missing: install mtools (Debian: apt-get install mtools)"
done
[ -f "$input" ] && [ -r "$input" ] || refuse "$input is not a file that can be read"
[ -e "$output" ] && [ "$(realpath "$input")" = "$(realpath "$output")" ] &&
  refuse "OUT.IMG is DOSBOOT.IMG itself: name another file, since the input is never changed"
for f in KOLVEX.EXE KOLSNAP.EXE KOLVEX.TXT; do
  [ -f "$dos_build/$f" ] ||
    refuse "$dos_build/$f is missing: build it with cmake --preset dos && cmake --build --preset dos --target dist (or set DOS_BUILD)"
done
epoch=${SOURCE_DATE_EPOCH:-$(date +%s)}
[[ "$epoch" =~ ^[0-9]+$ ]] && [ "$epoch" -ge 315532800 ] ||
  refuse "SOURCE_DATE_EPOCH '$epoch' is not a time from 1980 on, as FAT dates need"

# The floppy: a size a 386's drives take, and a FAT12 boot sector that says
# that size. Little-endian fields of the boot sector's parameter block.
field() { od -An -t u"$2" -j "$1" -N "$2" "$input" | tr -d ' '; }
size=$(stat -c %s "$input")
case $size in
  737280 | 1228800 | 1474560) ;;
  *) refuse "$input is $size bytes: a boot floppy image of 720 KB, 1.2 MB or 1.44 MB has 737280, 1228800 or 1474560" ;;
esac
not_fat12() { refuse "$input is not a FAT12 floppy image ($1)"; }
[ "$(od -An -t x1 -j 510 -N 2 "$input" | tr -d ' ')" = 55aa ] || not_fat12 "its first sector is no boot sector"
bytes_per_sector=$(field 11 2)
sectors_per_cluster=$(field 13 1)
reserved=$(field 14 2)
fats=$(field 16 1)
root_entries=$(field 17 2)
total=$(field 19 2)
fat_sectors=$(field 22 2)
[ "$bytes_per_sector" = 512 ] || not_fat12 "sectors of $bytes_per_sector bytes"
[ "$total" = $((size / 512)) ] || not_fat12 "its boot sector says $total sectors, the file holds $((size / 512))"
[ "$sectors_per_cluster" -gt 0 ] && [ "$fats" -gt 0 ] && [ "$fat_sectors" -gt 0 ] || not_fat12 "no FAT layout"
data=$((total - reserved - fats * fat_sectors - (root_entries * 32 + 511) / 512))
[ "$data" -gt 0 ] && [ $((data / sectors_per_cluster)) -lt 4085 ] || not_fat12 "not FAT12"
listing=$(mdir -a -b -i "$input" ::/ 2>/dev/null) || not_fat12 "mtools cannot read its root folder"

# A DOS to boot: the system files of MS-DOS or PC DOS, or FreeDOS's kernel.
has() { grep -qix "::/$1" <<<"$listing"; }
if ! { has IO.SYS && has MSDOS.SYS; } && ! has KERNEL.SYS && ! { has IBMBIO.COM && has IBMDOS.COM; }; then
  refuse "$input holds no DOS system files (IO.SYS and MSDOS.SYS, KERNEL.SYS, or IBMBIO.COM and IBMDOS.COM): make it a boot floppy first (FORMAT A: /S, or SYS A:)"
fi
# A floppy made by this script before keeps the AUTOEXEC.OLD it made.
ours="REM Kolvex benchmark floppy"
again=0
if has AUTOEXEC.BAT && mtype -i "$input" ::/AUTOEXEC.BAT | grep -q "^$ours"; then
  again=1
elif has AUTOEXEC.OLD; then
  refuse "$input already holds an AUTOEXEC.OLD, which the old AUTOEXEC.BAT would replace: rename or delete it first"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$dos_build/KOLVEX.EXE" "$dos_build/KOLSNAP.EXE" "$dos_build/KOLVEX.TXT" "$work/"
# What the machine does at boot; DOS wants CR LF.
sed 's/$/\r/' >"$work/AUTOEXEC.BAT" <<EOF
@ECHO OFF
$ours, made by boot_floppy.sh: the floppy's
REM own AUTOEXEC.BAT is AUTOEXEC.OLD.
CLS
ECHO Kolvex benchmark floppy
ECHO.
IF NOT EXIST C:\\NUL GOTO NODISK
ECHO Kolvex runs now. It tests hard disk C: (it needs 2 MB free there and
ECHO deletes its test file at the end), then memory and video, and appends
ECHO the run to A:\\KOLVEX.RPT: type a title and press Enter, or press Esc
ECHO to run without a record. A:\\KOLVEX.TXT is the manual.
A:
CD \\
KOLVEX C
SET KXEND=DONE
IF ERRORLEVEL 1 SET KXEND=FAILED
IF ERRORLEVEL 99 IF NOT ERRORLEVEL 100 SET KXEND=OLDDOS
IF ERRORLEVEL 103 IF NOT ERRORLEVEL 104 SET KXEND=FULL
KOLSNAP A:\\KOLSNAP.TXT
GOTO %KXEND%
:DONE
ECHO The run is over: its record is in A:\\KOLVEX.RPT (none if Esc skipped
ECHO the title), the top of the screen in A:\\KOLSNAP.TXT.
GOTO END
:OLDDOS
ECHO Level 99: this DOS is too old. Kolvex needs DOS 6 or later (Kolsnap
ECHO DOS 3): make this floppy from the boot floppy of a later DOS.
GOTO LEVELS
:FULL
ECHO Level 103: disk C: is full. Kolvex needs 2 MB free there: free some
ECHO space on C: and boot from this floppy again.
GOTO LEVELS
:FAILED
ECHO Kolvex ended with the level its termination line shows above.
:LEVELS
ECHO A:\\KOLVEX.TXT says what each level means; A:\\KOLSNAP.TXT keeps the
ECHO termination line.
GOTO END
:NODISK
ECHO No hard disk C: was found, so nothing was run: Kolvex needs a test
ECHO drive with 2 MB free, and this floppy is too small for its disk tests.
ECHO With a drive that has the room (a second disk, a RAM disk), type
ECHO A:\\KOLVEX D for drive D: (the record goes to A:\\KOLVEX.RPT).
:END
SET KXEND=
EOF
chmod 644 "$work"/*
touch -d "@$epoch" "$work"/*

# The copy is made beside OUT.IMG and renamed at the end: a refusal or a
# failure leaves no half-made image behind.
out_dir=$(cd "$(dirname "$output")" 2>/dev/null && pwd) || refuse "the folder of $output does not exist"
partial="$out_dir/$(basename "$output").partial.$$"
trap 'rm -rf "$work" "$partial"' EXIT
cp "$input" "$partial"
chmod u+w "$partial"
if [ "$again" = 0 ] && has AUTOEXEC.BAT; then
  mren -i "$partial" ::/AUTOEXEC.BAT ::/AUTOEXEC.OLD
fi
if ! (cd "$work" && mcopy -o -m -i "$partial" KOLVEX.EXE KOLSNAP.EXE KOLVEX.TXT AUTOEXEC.BAT ::/) >"$work/mcopy.log" 2>&1; then
  grep -qi 'disk full\|no free\|directory full' "$work/mcopy.log" &&
    refuse "$input has too little room for KOLVEX.EXE, KOLSNAP.EXE, KOLVEX.TXT and the new AUTOEXEC.BAT"
  refuse "mcopy could not add the files to the copy of $input: $(head -1 "$work/mcopy.log")"
fi
# Room for the records of a few runs on A: as well.
free=$(mdir -i "$partial" ::/ | sed -n 's/ bytes free//p' | tr -dc 0-9)
records=8192
[ -n "$free" ] && [ "$free" -ge "$records" ] ||
  refuse "$input has too little room: with the programs added ${free:-no} bytes are left, and the records of a few runs need $records"
mv "$partial" "$output"
echo "boot_floppy: $output made from $input: it boots that DOS and runs Kolvex on drive C:"
