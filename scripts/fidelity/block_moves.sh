#!/usr/bin/env bash
# The block moves of result lines 7 to 11 move each element with one read
# and one write of its width, and every element of every block really moves.
#
# Host: objdump of the block-move object (platform/virtual/block_move.cpp in
# the host build): one element loop per width, each one load and one store
# of that width, nothing vectorised, no string move, no library copy. Then
# callgrind counts, for each line of a whole Kolvex run on the virtual PC
# (fidelity_probe moves), how often each loop's load and store ran: exactly
# the line's blocks times its elements per block, in its own width only.
#
# DOS: objdump of KOLVEX.EXE (places from KOLVEX.MAP): in moveNearToFar and
# moveFarToFar, the width dispatch leads to rep movsb (8), rep movsw (16)
# and rep movsd (32), one each, and no other string instruction.
#
#   scripts/fidelity/block_moves.sh
source "$(dirname "$0")/common.sh"
need_host fidelity_probe
need_dos
need_tool valgrind valgrind
need_tool objdump binutils
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

# line function width blocks elements-per-block
lines="7 moveNearToFar 8 61 32768
8 moveNearToFar 16 122 16384
9 moveNearToFar 32 122 8192
10 moveNearToFar 32 244 8192
11 moveFarToFar 8 61 32768"

funcs=('(anonymous namespace)::moveElements' '(anonymous namespace)::move8' '(anonymous namespace)::move16'
  '(anonymous namespace)::move32' 'pc::moveNearToFar' 'pc::moveFarToFar')

echo "== host: the element loops in the block-move object"
object=$(find "$HOST_BUILD" -path '*kolvex_block_move.dir*' -name 'block_move.cpp.o' | head -n1)
[ -n "$object" ] || { fault "no block_move.cpp.o in $HOST_BUILD"; finish; }
echo "  $object"
objdump -d --no-show-raw-insn -C "$object" >"$work/object.s"
objdump -dr -C "$object" | grep -qE 'R_X86_64_PLT32 +(memcpy|memmove)' && fault "the object calls memcpy or memmove"
for f in pc::moveNearToFar pc::moveFarToFar; do
  awk -v f="$f" 'index($0, "<" f "(") && /:$/ { p = 1; next } p && /^$/ { p = 0 } p' "$work/object.s" |
    grep -qE '(jmp|call) .*<\(anonymous namespace\)::move(Elements|8|16|32)' ||
    fault "$f does not reach the element loops"
done
python3 "$here/moves.py" loops "$work/object.s" >"$work/object.loops" || fidelity_failed=1
grep FAULT "$work/object.loops" || true
grep -v FAULT "$work/object.loops" | sort -n | while IFS=$'\t' read -r w _ _ load store; do
  echo "  $w-bit loop: load '$load', store '$store'"
done

echo "== host: elements moved per result line (callgrind, a whole Kolvex run on the virtual PC)"
probe=$HOST_BUILD/fidelity_probe
objdump -d --no-show-raw-insn -C "$probe" >"$work/probe.s"
python3 "$here/moves.py" loops "$work/probe.s" "${funcs[@]}" >"$work/probe.loops" ||
  { cat "$work/probe.loops"; fault "the probe's copy of the loops is not as the object's"; finish; }
# The probe links the same object: its loops must be the same instructions.
diff <(cut -f1,4,5 "$work/object.loops" | sort) <(cut -f1,4,5 "$work/probe.loops" | sort) >/dev/null ||
  fault "the probe's loops differ from the object's"
mkdir "$work/c"
valgrind --tool=callgrind --dump-instr=yes --compress-pos=no --compress-strings=no \
  --callgrind-out-file="$work/moves.cg" "$probe" moves "$work/c" >"$work/moves.txt" 2>"$work/moves.err" ||
  { cat "$work/moves.txt" "$work/moves.err"; fault "fidelity_probe moves failed"; finish; }

declare -A dump_of
for f in "$work"/moves.cg.*; do
  name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
  dump_of[$name]=$f
done
addresses=()
declare -A load_at store_at
while IFS=$'\t' read -r w load store _; do
  load_at[$w]=$load
  store_at[$w]=$store
  addresses+=("$load" "$store")
done <"$work/probe.loops"

# Every dump together: no element moves outside lines 7 to 11.
total=0
for f in "$work"/moves.cg.*; do
  for n in $(python3 "$here/moves.py" count "$f" "${addresses[@]}"); do total=$((total + n)); done
done

printf '  | line | loop | element store | width | loads | stores | expected (blocks x elements) |\n'
printf '  |---|---|---|---|---:|---:|---:|\n'
expected_total=0
next_line() { case $1 in 7) echo 8 ;; 8) echo 9 ;; 9) echo 10 ;; 10) echo 11 ;; 11) echo 14 ;; esac; }
while read -r line fn width blocks elements; do
  f=${dump_of["until line $(next_line "$line")"]:-}
  [ -n "$f" ] || { fault "no callgrind dump for line $line"; continue; }
  read -r l8 s8 l16 s16 l32 s32 < <(python3 "$here/moves.py" count "$f" \
    "${load_at[8]}" "${store_at[8]}" "${load_at[16]}" "${store_at[16]}" "${load_at[32]}" "${store_at[32]}")
  declare -A loads=([8]=$l8 [16]=$l16 [32]=$l32) stores=([8]=$s8 [16]=$s16 [32]=$s32)
  want=$((blocks * elements))
  expected_total=$((expected_total + 2 * want))
  store_text=$(awk -F'\t' -v w="$width" '$1 == w { print $5 }' "$work/probe.loops")
  printf '  | %s | %s | %s | %s | %s | %s | %s |\n' "$line" "$fn" "$store_text" "$width" \
    "${loads[$width]}" "${stores[$width]}" "$blocks x $elements = $want"
  [ "${loads[$width]}" -eq "$want" ] && [ "${stores[$width]}" -eq "$want" ] ||
    fault "line $line moved ${stores[$width]} elements of $width bits, $want expected"
  for w in 8 16 32; do
    [ "$w" = "$width" ] && continue
    [ "${stores[$w]}" -eq 0 ] && [ "${loads[$w]}" -eq 0 ] || fault "line $line also ran the $w-bit loop"
  done
done <<<"$lines"
[ "$total" -eq "$expected_total" ] ||
  fault "$total element loads and stores in the whole run, $expected_total in lines 7 to 11"

echo "== DOS: the string moves in $DOS_BUILD/KOLVEX.EXE"
image=$DOS_BUILD/KOLVEX.EXE
declare -A dos_insn
for fn in moveNearToFar:_ZN2pc13moveNearToFarENS_5WidthEPKvNS_6FarPtrEt moveFarToFar:_ZN2pc12moveFarToFarENS_5WidthENS_6FarPtrES1_t; do
  name=${fn%%:*}
  read -r start size < <(dos_function "$DOS_BUILD/KOLVEX.MAP" "${fn#*:}") ||
    { fault "$name is not in KOLVEX.MAP"; continue; }
  dos_disassemble "$image" "$start" "$size" >"$work/$name.s"
  # Width -> the string instruction its branch of the dispatch runs.
  python3 "$here/dos_code.py" string-moves "$work/$name.s" >"$work/$name.widths" || fidelity_failed=1
  grep FAULT "$work/$name.widths" && fault "$name: see above"
  while IFS=$'\t' read -r w a raw t; do
    [[ $w =~ ^[0-9]+$ ]] || continue
    dos_insn[$name.$w]="$t ($raw at ${a}h)"
    case "$w:$t" in
      8:"rep movsb "*|16:"rep movsw "*|32:"rep movsl "*) ;;
      *) fault "$name: the $w-bit branch runs '$t'" ;;
    esac
    [ "$w" = 16 ] && [[ $raw == 66* ]] && fault "$name: the 16-bit move has a 32-bit operand prefix"
    [ "$w" = 32 ] && [[ $raw != 66* ]] && fault "$name: the 32-bit move lacks its operand-size prefix"
  done <"$work/$name.widths"
done

echo "== lines 7 to 11, the instruction that moves an element"
printf '| line | width | host (x86-64, block_move.cpp) | DOS (KOLVEX.EXE) |\n|---|---|---|---|\n'
while read -r line fn width blocks elements; do
  host=$(awk -F'\t' -v w="$width" '$1 == w { print $4 " / " $5 }' "$work/object.loops")
  printf '| %s | %s bits | %s: %s | %s: %s |\n' "$line" "$width" "$fn" "${host:-none}" "$fn" "${dos_insn[$fn.$width]:-none}"
  [ -n "$host" ] && [ -n "${dos_insn[$fn.$width]:-}" ] || fault "line $line: no $width-bit move found"
done <<<"$lines"
if [ "$fidelity_failed" -eq 0 ]; then
  figure "Block moves, lines 7-11 (objdump, callgrind)" "8/16/32-bit loads and stores on the host (every element of every block counted), rep movsb/movsw/movsd on DOS" "scripts/fidelity/block_moves.sh"
fi
finish
