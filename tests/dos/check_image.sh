#!/usr/bin/env bash
# Disassembles a built DOS image (the flat file DOS loads at offset 100h) with
# objdump and checks the code that measurements rely on:
#  - the instruction-rate pass: 25 instructions, 18 of them LOOP steps, its
#    tick read one 32-bit load of 0040:006Ch through FS;
#  - the measured block moves: one rep movsb, rep movsw and rep movsl each;
#  - every load of ES or DS in the binding is undone before its function ends.
#
#   check_image.sh IMAGE MAP
#
# Function addresses come from the linker's map file.
set -euo pipefail
image=$1
map=$2

# Start and size of a function from the map: the line after its section name.
locate() {
  awk -v sec=".text.$1" '
    $1 == sec { getline; print $1, $2; exit }
    $1 == sec && NF >= 3 { print $2, $3; exit }' "$map"
}

disassemble() {
  local start=$1 size=$2
  objdump -D -b binary -m i8086 --adjust-vma=0x100 \
    --start-address=$((start)) --stop-address=$((start + size)) "$image" |
    awk -F'\t' '/^ *[0-9a-f]+:\t/ && NF >= 3 { sub(/:$/, "", $1); gsub(/ /, "", $1); print $1 "\t" $3 }'
}

fail=0
fault() { echo "FAULT: $*"; fail=1; }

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
ticks=$(grep -cE $'\tmov +%fs:0x6c,%e[a-d]x' <<<"$pass" || true)
[ "$ticks" -eq 1 ] || fault "the pass does not read 40:6Ch with one 32-bit load through FS"
grep -qE $'\tmov +\\$0x40,' <<<"$code" || fault "FS is not loaded with 40h"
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

# ---- segment registers put back ------------------------------------------------------
# Every binding function that loads ES or DS pushes it first and pops it after.
checked=0
while read -r sec; do
  read -r start size < <(locate "${sec#.text.}")
  code=$(disassemble "$start" "$size")
  for seg in es ds; do
    loads=$(grep -cE $'\tmov +[^,]+,%'"$seg"'$' <<<"$code" || true)
    [ "$loads" -eq 0 ] && continue
    checked=$((checked + 1))
    pushes=$(grep -cE $'\tpush +%'"$seg"'$' <<<"$code" || true)
    pops=$(grep -cE $'\tpop +%'"$seg"'$' <<<"$code" || true)
    if [ "$pushes" -lt "$loads" ] || [ "$pops" -ne "$pushes" ]; then
      fault "${sec#.text.} loads %$seg $loads times with $pushes pushes and $pops pops"
    fi
  done
done < <(awk '$1 ~ /^\.text\._ZN2pc/ { print $1 }' "$map")
[ "$checked" -ge 4 ] || fault "only $checked binding functions load ES or DS; the map was not read right"
echo "segment registers: $checked binding functions load ES or DS, each pushes it before and pops it after"

if [ "$fail" -ne 0 ]; then exit 1; fi
echo "image checks passed: $image"
