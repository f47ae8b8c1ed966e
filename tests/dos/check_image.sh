#!/usr/bin/env bash
# Disassembles a built DOS image (the flat file DOS loads at offset 100h) with
# objdump and checks the code that measurements rely on:
#  - the instruction-rate pass: 25 instructions, 18 of them LOOP steps, its
#    tick read one 32-bit load of 0040:006Ch through FS;
#  - the measured block moves: one rep movsb, rep movsw and rep movsl each;
#  - every load of ES or DS in the binding is undone before its function ends;
#  - the processor check at the start runs on an 8086 (both programs).
#
#   check_image.sh [--segments-only] IMAGE MAP
#
# Function addresses come from the linker's map file. --segments-only checks
# only the segment registers, and that the measured moves were left out (an
# image without the measurements: Kolsnap).
set -euo pipefail
measurements=1
if [ "$1" = "--segments-only" ]; then measurements=0; shift; fi
image=$1
map=$2

# The map's layout of the image: the sections the link dropped, listed
# before it at address 0, are not in the image.
layout=$(sed -n '/^Linker script and memory map/,$p' "$map")
[ -n "$layout" ] || { echo "FAULT: no memory map in $map" >&2; exit 1; }

# Start and size of a function from the map: the line after its section name.
locate() {
  grep -q -- "^ \.text\.$1\$" <<<"$layout" || { echo "FAULT: .text.$1 is not in the image ($map)" >&2; exit 1; }
  awk -v sec=".text.$1" '
    $1 == sec { getline; print $1, $2; exit }
    $1 == sec && NF >= 3 { print $2, $3; exit }' <<<"$layout"
}

disassemble() {
  local start=$1 size=$2
  objdump -D -b binary -m i8086 --adjust-vma=0x100 \
    --start-address=$((start)) --stop-address=$((start + size)) "$image" |
    awk -F'\t' '/^ *[0-9a-f]+:\t/ && NF >= 3 { sub(/:$/, "", $1); gsub(/ /, "", $1); print $1 "\t" $3 }'
}

source "$(dirname "$0")/../../scripts/pc_constant.sh"
bios_data_seg=$(pc_constant BiosDataSeg)
tick_count_off=$(pc_constant TickCountOff)

fail=0
fault() { echo "FAULT: $*"; fail=1; }

if [ "$measurements" -eq 1 ]; then
# ---- the instruction-rate pass ----------------------------------------------
read -r start size < <(locate _ZN2pc22countInstructionWindowEj)
code=$(disassemble "$start" "$size")
# The pass is the span from the target of the backward jb to the jb itself.
# (mawk has no strtonum: hex() turns a hex address into a number.)
hexfn='function hex(s,  i, n) { n = 0; s = tolower(s); for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return n }'
jb_line=$(awk -F'\t' "$hexfn"' $2 ~ /^jb +0x/ { split($2, a, "0x"); if (hex(a[2]) < hex($1)) { print; exit } }' <<<"$code")
[ -n "$jb_line" ] || { fault "no backward jb in countInstructionWindow"; exit 1; }
jb_at=$(cut -f1 <<<"$jb_line")
target=$(sed -E 's/.*0x([0-9a-f]+).*/\1/' <<<"$jb_line")
pass=$(awk -F'\t' -v from="$target" -v to="$jb_at" "$hexfn"' hex($1) >= hex(from) && hex($1) <= hex(to)' <<<"$code")
echo "instruction-rate pass at ${target}h..${jb_at}h:"
sed 's/^/    /' <<<"$pass"

distinct=$(wc -l <<<"$pass")
loops=$(grep -cE $'\tloop ' <<<"$pass" || true)
loop_line=$(grep -E $'\tloop ' <<<"$pass" || true)
loop_at=$(cut -f1 <<<"$loop_line")
loop_to=$(sed -E 's/.*0x([0-9a-f]+).*/\1/' <<<"$loop_line")
count_line=$(grep -E $'\tmov +\\$0x[0-9a-f]+,%e?cx' <<<"$pass" || true)
steps=$(( $(sed -E 's/.*\$(0x[0-9a-f]+).*/\1/' <<<"$count_line") ))
[ "$loops" -eq 1 ] || fault "the pass has $loops LOOP instructions, one expected"
[ "$loop_at" = "$loop_to" ] || fault "the LOOP does not count down on itself"
[ "$steps" -eq 18 ] || fault "the countdown is $steps steps, 18 expected"
executed=$((distinct - 1 + steps))
echo "    $distinct instructions, the LOOP executed $steps times: $executed instructions per pass"
[ "$executed" -eq 25 ] || fault "a pass executes $executed instructions, 25 expected"
add_line=$(head -n1 <<<"$pass")
grep -qE $'\tadd +\\$0x19,' <<<"$add_line" || fault "the pass does not start by adding 25 to the count"
ticks=$(grep -cE $'\tmov +%fs:'"$tick_count_off"',%e[a-d]x' <<<"$pass" || true)
[ "$ticks" -eq 1 ] || fault "the pass does not read 40:6Ch with one 32-bit load through FS"
grep -qE $'\tmov +\\$'"$bios_data_seg"',' <<<"$code" || fault "FS is not loaded with 40h"
grep -qE $'\tmov +%[a-d]i?x?,%fs|\tmov +%[sd]i,%fs' <<<"$code" || fault "FS is not set before the pass"
calls=$(grep -cE $'\tcall' <<<"$pass" || true)
[ "$calls" -eq 0 ] || fault "the pass calls a function"

# ---- the measured block moves ----------------------------------------------------
for fn in _ZN2pc13moveNearToFarENS_5WidthEPKvNS_6FarPtrEt _ZN2pc12moveFarToFarENS_5WidthENS_6FarPtrES1_t; do
  read -r start size < <(locate "$fn")
  code=$(disassemble "$start" "$size")
  for m in movsb movsw movsl; do
    n=$(grep -cE $'\trep '"$m" <<<"$code" || true)
    [ "$n" -eq 1 ] || fault "$fn has $n rep $m, one expected"
  done
  loose=$(grep -E $'\t(movs|lods|stos)' <<<"$code" | grep -vc $'\trep ' || true)
  [ "$loose" -eq 0 ] || fault "$fn moves elements outside rep"
done
echo "block moves: rep movsb, rep movsw and rep movsl once each in moveNearToFar and moveFarToFar"
fi

if [ "$measurements" -eq 0 ]; then
# ---- no measured moves in an image that never calls them ------------------------
# The link drops unreached functions (--gc-sections on an ELF link).
carried=0
for fn in _ZN2pc13moveNearToFarENS_5WidthEPKvNS_6FarPtrEt _ZN2pc12moveFarToFarENS_5WidthENS_6FarPtrES1_t; do
  if grep -q -- "^ \.text\.$fn\$" <<<"$layout"; then fault "$fn is in the image, which never calls it"; carried=1; fi
done
[ "$carried" -eq 1 ] || echo "block moves: none in the image"
fi

# ---- the processor check ---------------------------------------------------------
# The start-up code tests for a 386 before any 386 code: from _start to the
# text it prints, only instructions that an 8086 runs (no operand or address
# size prefix, no 0Fh opcode, none of the 186's additions).
sym() { awk -v s="$1" '$2 == s && $1 ~ /^0x/ { print $1; exit }' <<<"$layout"; }
check_from=$(sym _start)
check_to=$(sym no_cpu386_text)
[ -n "$check_from" ] && [ -n "$check_to" ] || fault "_start or no_cpu386_text is not in $map"
if [ -n "$check_from" ] && [ -n "$check_to" ]; then
  check=$(objdump -D -b binary -m i8086 --adjust-vma=0x100 \
    --start-address=$((check_from)) --stop-address=$((check_to)) "$image" |
    awk -F'\t' '/^ *[0-9a-f]+:\t/ && NF >= 3 { print $2 "\t" $3 }')
  n=$(wc -l <<<"$check")
  bad=$(awk -F'\t' '
    { b = $1; gsub(/ /, "", b); m = $2; sub(/ .*/, "", m) }
    b ~ /^(66|67|0f)/ || m !~ /^(pushf|popf|push|pop|mov|and|or|cmp|test|je|jne|jz|jnz|int)$/ { print }' <<<"$check")
  [ -z "$bad" ] || fault "the processor check uses what an 8086 cannot run: $bad"
  grep -qE $'\tint +\$0x21' <<<"$check" || fault "the processor check does not end through DOS"
  grep -qE $'\tmov +\$0x4c61,%ax' <<<"$check" || fault "the processor check does not exit with 4Ch and level 97"
  echo "processor check: $n instructions an 8086 runs, before the first 386 instruction"
fi

# ---- segment registers put back ------------------------------------------------------
# Compiled code assumes ES = DS = SS. Scanning the program's code after the
# start-up stub in address order, every load of ES or DS must stand between
# a push of that register and its pop (the binding's functions are inlined
# into the core, so this is checked over the whole code, not per function).
read -r text_start text_size < <(awk '$1 == ".text" && $2 ~ /^0x/ { print $2, $3; exit }' <<<"$layout")
read -r stub_start stub_size < <(locate dos_start)
from=$((stub_start + stub_size))
scan=$(disassemble "$from" $((text_start + text_size - from)) | awk -F'\t' '
  # "push ds; pop es" is a load of ES, not the end of a saved ES.
  $2 ~ /^pop +%es$/ && prev ~ /^push +%ds$/ { ds--; esl++; if (es <= 0) print "FAULT: ES loaded at " $1 " without a push"; prev = ""; next }
  $2 ~ /^push +%es$/ { es++ } $2 ~ /^pop +%es$/ { es-- }
  $2 ~ /^push +%ds$/ { ds++ } $2 ~ /^pop +%ds$/ { ds-- }
  $2 ~ /^mov +[^,]+,%es$/ { esl++; if (es <= 0) print "FAULT: ES loaded at " $1 " without a push" }
  $2 ~ /^mov +[^,]+,%ds$/ { dsl++; if (ds <= 0) print "FAULT: DS loaded at " $1 " without a push" }
  $2 ~ /^(les|lds) / { print "FAULT: " $2 " at " $1 }
  { prev = $2 }
  END {
    if (es != 0 || ds != 0) print "FAULT: pushes and pops of ES or DS do not pair up"
    print "segment registers: " esl + 0 " loads of ES and " dsl + 0 " of DS in the code, each inside a push and pop"
  }')
echo "$scan"
grep -q '^FAULT' <<<"$scan" && fail=1
loads=$(sed -nE 's/.*: ([0-9]+) loads of ES and ([0-9]+) of DS.*/\1 \2/p' <<<"$scan")
read -r es_loads ds_loads <<<"$loads"
# Both images load ES for their far writes; DS is loaded only by the far
# reads and the far-to-far moves, which an image without the measurements
# (Kolsnap) does not carry.
min_ds=$measurements
[ "${es_loads:-0}" -ge 2 ] && [ "${ds_loads:-0}" -ge "$min_ds" ] || fault "too few segment loads found: the scan did not see the binding"

if [ "$fail" -ne 0 ]; then exit 1; fi
echo "image checks passed: $image"
