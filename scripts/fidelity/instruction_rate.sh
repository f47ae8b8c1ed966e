#!/usr/bin/env bash
# The instruction rate counts what runs.
#
# Host: valgrind's callgrind counts every instruction executed inside
# pc::countInstructionWindow (and what it calls) while one window runs,
#  - in fidelity_probe, on the virtual PC with the host-clock and the timer
#    tick source, against the count the window returns;
#  - in a whole run of the host kolvex (keys from a pipe), against the count
#    behind the figure on its line 14 (quotient x 879, within 879).
# executed / reported must lie within 1% of 1.
#
# DOS: the pass as objdump disassembles it from KOLVEX.EXE (the function's
# place from KOLVEX.MAP): 25 instructions executed, 18 of them LOOP steps,
# one 32-bit load of 40:6Ch through FS, no call.
#
#   scripts/fidelity/instruction_rate.sh
source "$(dirname "$0")/common.sh"
need_host fidelity_probe kolvex
need_dos
need_tool valgrind valgrind
need_tool objdump binutils

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# callgrind with collection only inside the window function, one output
# file per thread (the tick thread collects nothing), costs per instruction.
callgrind() {
  local out=$1
  shift
  valgrind --tool=callgrind --fair-sched=yes --separate-threads=yes \
    --toggle-collect='pc::countInstructionWindow*' --dump-instr=yes \
    --compress-pos=no --compress-strings=no --callgrind-out-file="$out" "$@"
}

# The pass's first instruction (the add of 25) in a host binary.
pass_start() {
  objdump -d --no-show-raw-insn -C "$1" |
    awk '/<pc::\(anonymous namespace\)::runPasses.*>:$/ { p = 1; next } p && /^$/ { p = 0 }
         p && /add +\$0x19,/ && !found { sub(/:.*/, ""); gsub(/ /, ""); print; found = 1 }'
}

# executed passes: the thread's total and how often the pass's first
# instruction ran.
collected() {
  python3 - "$1" "$2" <<'PY'
import re, sys
path, start = sys.argv[1], int(sys.argv[2], 16)
total = passes = 0
skip = False
for line in open(path):
    if line.startswith("summary:"):
        total = int(line.split()[1])
    if line.startswith("calls="):
        skip = True  # the next line is the inclusive cost of a call
        continue
    m = re.match(r"0x([0-9a-f]+) \d+ (\d+)$", line.strip())
    if m:
        if not skip and int(m.group(1), 16) == start:
            passes += int(m.group(2))
        skip = False
print(total, passes)
PY
}

ratio_ok() { python3 -c "import sys; r = $1 / $2; print(f'{r:.6f}'); sys.exit(0 if abs(r - 1) <= 0.01 else 1)"; }

echo "== host: fidelity_probe, one window on the virtual PC"
probe=$HOST_BUILD/fidelity_probe
start=$(pass_start "$probe")
[ -n "$start" ] || { fault "no pass (add \$25) in runPasses of $probe"; finish; }
for source in hostclock timer; do
  callgrind "$work/probe.$source" "$probe" window "$source" >"$work/probe.$source.txt" 2>"$work/probe.$source.err" ||
    { cat "$work/probe.$source.err"; fault "fidelity_probe window $source failed under callgrind"; continue; }
  reported=$(awk '/^reported/ { print $2 }' "$work/probe.$source.txt")
  read -r executed passes < <(collected "$work/probe.$source-01" "$start")
  echo "  $source ticks: reported $reported, executed $executed, passes $passes ($((passes * 25)) = 25 per pass)"
  [ "$((passes * 25))" -eq "$reported" ] || fault "$source: $passes passes ran, the count says $((reported / 25))"
  if r=$(ratio_ok "$executed" "$reported"); then
    echo "  $source ticks: executed / reported = $r"
  else
    fault "$source: executed / reported = $r, beyond 1%"
  fi
  [ "$source" = hostclock ] &&
    figure "Host instruction window, executed / reported (callgrind)" "$r ($executed / $reported)" "scripts/fidelity/instruction_rate.sh"
done

echo "== host: a whole kolvex run, keys from a pipe"
kolvex=$HOST_BUILD/kolvex
kstart=$(pass_start "$kolvex")
mkdir "$work/run"
(cd "$work/run" && printf 'Fidelity run\r x' | callgrind "$work/kolvex" "$kolvex" >"$work/kolvex.txt" 2>"$work/kolvex.err") ||
  { cat "$work/kolvex.err"; fault "kolvex failed under callgrind"; }
read -r executed passes < <(collected "$work/kolvex-01" "$kstart")
mips=$(python3 "$(dirname "$0")/report_figures.py" "$work/run/KOLVEX.RPT" | awk -F'\t' '{ print $15 }')
quotient=$(python3 -c "print(round($mips * 1000))")
echo "  line 14 reads $mips MIpS: quotient $quotient, a count of $((quotient * 879)) to $((quotient * 879 + 878))"
echo "  executed in the window: $executed, passes $passes ($((passes * 25)) counted)"
if [ "$((passes * 25))" -lt "$((quotient * 879))" ] || [ "$((passes * 25))" -gt "$((quotient * 879 + 878))" ]; then
  fault "the passes that ran do not give the figure on line 14"
fi
if r=$(ratio_ok "$executed" "$((quotient * 879 + 439))"); then
  echo "  executed / reported = $r"
else
  fault "kolvex: executed / reported = $r, beyond 1%"
fi
figure "Host kolvex run, executed / reported on line 14 (callgrind)" "$r ($executed / $mips MIpS x 879 ms)" "scripts/fidelity/instruction_rate.sh"

echo "== DOS: the pass in $DOS_BUILD/KOLVEX.EXE"
image=$DOS_BUILD/KOLVEX.EXE
read -r fstart fsize < <(dos_function "$DOS_BUILD/KOLVEX.MAP" _ZN2pc22countInstructionWindowEj) ||
  { fault "countInstructionWindow is not in KOLVEX.MAP"; finish; }
dos_disassemble "$image" "$fstart" "$fsize" >"$work/window.s"
source "$fidelity_root/scripts/pc_constant.sh"
python3 "$(dirname "$0")/dos_code.py" pass "$work/window.s" "$(pc_constant BiosDataSeg)" "$(pc_constant TickCountOff)" \
  >"$work/pass.txt" || fidelity_failed=1
grep -v '^SUMMARY' "$work/pass.txt"
read -r _ written executed steps < <(grep '^SUMMARY' "$work/pass.txt" || echo "SUMMARY - - -")
figure "DOS instruction pass (objdump of KOLVEX.EXE)" "$executed instructions executed ($written written), $steps LOOP steps" "scripts/fidelity/instruction_rate.sh"
finish
