#!/usr/bin/env bash
# Shows that the instruction-rate window counts what it executes: runs the
# real window of the virtual PC (x86-64 host) under callgrind, sums the
# instructions executed inside its pass and compares them with the count the
# window reported. Also prints the pass as the compiler emitted it.
#
#   scripts/instruction_pass.sh [build-dir]     (default build/host)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/host}
binary=$build/tests/unit_tests
[ -x "$binary" ] || { echo "no $binary: build the unit tests first" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Fair scheduling lets the timer thread tick while the pass runs. Under
# valgrind the window's length in passes means nothing, so the test's own
# bounds on it may fail here; only the count it prints is used.
valgrind --tool=callgrind --fair-sched=yes --dump-instr=yes --compress-pos=no --compress-strings=no \
  --callgrind-out-file="$out/callgrind.out" \
  "$binary" --gtest_filter='InstructionWindowTest.CountsWholePassesUntilSixteenTicksHavePassed' \
  >"$out/stdout" 2>"$out/stderr" || true
grep -q "instructions counted" "$out/stdout" || { cat "$out/stdout" "$out/stderr" >&2; exit 1; }

objdump -d --no-show-raw-insn -C "$binary" >"$out/all.s"
awk '/<pc::\(anonymous namespace\)::runPasses.*>:$/{p=1; next} p&&/^$/{exit} p' "$out/all.s" >"$out/pass.s"

python3 - "$out" <<'PY'
import re, sys
out = sys.argv[1]
reported = int(re.search(r"instruction window: (\d+) instructions counted", open(f"{out}/stdout").read()).group(1))

# The pass: from the count's add of 25 to the jb back to it.
code = []
for line in open(f"{out}/pass.s"):
    m = re.match(r"\s*([0-9a-f]+):\s+(\S+)\s*(.*)", line)
    if m:
        code.append((int(m.group(1), 16), m.group(2), m.group(3)))
start = next(i for i, (_, op, args) in enumerate(code) if op == "add" and args.startswith("$0x19,"))
end = next(i for i in range(start, len(code)) if code[i][1] == "jb")
pass_code = code[start:end + 1]
print("the pass as emitted:")
for address, op, args in pass_code:
    print(f"  {address:x}: {op} {args}")
ops = [op for _, op, _ in pass_code]
assert ops == ["add", "adc", "mov", "loop", "mov", "sub", "cmp", "jb"], ops
assert pass_code[2][2].startswith("$0x12,"), "the countdown starts at 18"
assert int(pass_code[3][2].split()[0], 16) == pass_code[3][0], "loop branches to itself"
assert int(pass_code[7][2].split()[0], 16) == pass_code[0][0], "jb branches back to the add"
low, high = pass_code[0][0], pass_code[-1][0]

# Instructions executed at those addresses, from callgrind's per-instruction costs.
executed = 0
passes = 0
in_fn = False
for line in open(f"{out}/callgrind.out"):
    if line.startswith("fn="):
        in_fn = "runPasses" in line
        continue
    if line.startswith(("cfn=", "calls=")):
        continue
    if in_fn:
        m = re.match(r"0x([0-9a-f]+) \d+ (\d+)$", line.strip())
        if m and low <= int(m.group(1), 16) <= high:
            executed += int(m.group(2))
            if int(m.group(1), 16) == low:
                passes += int(m.group(2))
print(f"passes run:             {passes}")
print(f"instructions reported:  {reported}")
print(f"instructions executed:  {executed}  ({executed / passes:.3f} per pass)")
if executed != reported:
    print("MISMATCH: the window reports instructions it did not execute")
    sys.exit(1)
print("reported and executed instructions agree")
PY
