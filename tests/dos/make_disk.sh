#!/usr/bin/env bash
# Makes a hard disk image for QEMU with one FAT partition that fills it.
#
#   make_disk.sh IMG CYLINDERS [--full | --room BYTES]
#
# The disk has 16 heads and 63 sectors a track and whole cylinders of them:
# the BIOS reaches a small disk by cylinder, head and sector, and a sector
# past the last whole cylinder fails. The partition starts at the second
# track (sector 63), as DOS's FDISK puts it; mtools formats it and chooses
# FAT12 or FAT16 by its size, and the partition's type says which. Read and
# write it with mtools as IMG@@32256. With --full, FILL.DAT takes every
# cluster: a volume with no room left; with --room, every cluster but BYTES'
# worth (a multiple of the cluster). DOSBox mounts such a disk with
# IMGMOUNT D IMG -size 512,63,16,CYLINDERS -t hdd (from 10 cylinders up).
set -euo pipefail
usage='usage: make_disk.sh IMG CYLINDERS [--full | --room BYTES]'
img=${1:?$usage}
cylinders=${2:?$usage}
room=
case ${3:-} in
  '') ;;
  --full) room=0 ;;
  --room) room=${4:-}; [[ $room =~ ^[0-9]+$ ]] || { echo "$usage" >&2; exit 2; } ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
heads=16
sectors=63
total=$((cylinders * heads * sectors))
last=$((cylinders - 1))
[ "$cylinders" -ge 1 ] && [ "$cylinders" -le 1024 ] || { echo "make_disk.sh: 1 to 1024 cylinders" >&2; exit 2; }

bytes() { for b in "$@"; do printf "\\x$(printf %02x "$b")"; done; }
le32() { bytes $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
rm -f "$img"
truncate -s $((total * 512)) "$img"
mformat -i "$img@@$((sectors * 512))" -h $heads -s $sectors -H $sectors -T $((total - sectors)) ::
# The boot sector's OEM name: MS-DOS 4 trusts the layout recorded there only
# under a name it knows, and works out one of its own (and reads garbage)
# under mtools' "MTOO4032"; FreeDOS and DOSBox ignore it.
printf 'MSDOS5.0' | dd of="$img" bs=1 seek=$((sectors * 512 + 3)) conv=notrunc status=none
case "$(minfo -i "$img@@$((sectors * 512))" :: | sed -n 's/^disk type="\(FAT1[26]\) *"$/\1/p')" in
  FAT12) type=1 ;;
  FAT16) type=4 ;;  # below 32 MB
  *) echo "make_disk.sh: mformat made neither FAT12 nor FAT16" >&2; exit 1 ;;
esac
# The partition entry: active, from cylinder 0 head 1 sector 1 to the last
# sector of the last cylinder, then its first sector and its length.
{
  bytes 0x80 1 1 0 "$type" $((heads - 1)) $((sectors | ((last >> 8) << 6))) $((last & 255))
  le32 $sectors
  le32 $((total - sectors))
} | dd of="$img" bs=1 seek=446 conv=notrunc status=none
bytes 0x55 0xaa | dd of="$img" bs=1 seek=510 conv=notrunc status=none

if [ -n "$room" ]; then
  free=$(mdir -i "$img@@$((sectors * 512))" :: | sed -nE 's/^ +([0-9 ]+) bytes free$/\1/p' | tr -d ' ')
  cluster=$(minfo -i "$img@@$((sectors * 512))" :: | sed -nE 's/^cluster size: ([0-9]+) sectors$/\1/p')
  [ $((room % (cluster * 512))) -eq 0 ] && [ "$room" -lt "$free" ] ||
    { echo "make_disk.sh: $room bytes is not a multiple of the cluster ($((cluster * 512))) below the $free free" >&2; exit 2; }
  head -c $((free - room)) /dev/zero | mcopy -i "$img@@$((sectors * 512))" - ::FILL.DAT
fi
