#!/usr/bin/env bash
# Prints the code of each timed test of a DOS Kolvex build as it runs between
# its two tick edges: from the return of the start edge's waitTickEdge to the
# call of the end edge's, with addresses made relative to the test's first
# instruction, so that the listings of two builds can be compared with diff.
# Calls into the work (writeBlock, readBlock, moveNearToFar ...) are listed as
# calls; what they do is the same function in both builds when their own
# code is.
#
#   scripts/timed_path.sh [KOLVEX.ELF]     (default build/dos/KOLVEX.ELF)
#
# Each test ends with a line "test N: I instructions" (N in running order,
# the click's call counted), and the last line sums them.
set -euo pipefail
cd "$(dirname "$0")/.."
elf=${1:-build/dos/KOLVEX.ELF}
[ -f "$elf" ] || { echo "no $elf: build the DOS programs first (cmake --preset dos && cmake --build --preset dos)" >&2; exit 2; }
command -v objdump >/dev/null || { echo "objdump is not installed (Debian package binutils)" >&2; exit 2; }

objdump -d -M i8086 --no-show-raw-insn -C "$elf" | python3 -c '
import re, sys
lines = []
for line in sys.stdin:
    m = re.match(r"\s*([0-9a-f]+):\t(.*)$", line.rstrip("\n"))
    if m:
        lines.append((int(m.group(1), 16), " ".join(m.group(2).split())))
edges = [i for i, (_, text) in enumerate(lines) if re.match(r"call[lw]? .*<bench::waitTickEdge", text)]
# A timed test: a start edge followed at once by its click, and the next
# edge, its end. (The instruction-rate step clicks before its one edge.)
tests = []
for i, start in enumerate(edges[:-1]):
    if any("<bench::startSignal" in t for _, t in lines[start + 1:start + 4]):
        tests.append((start, edges[i + 1]))
total = 0
for n, (start, end) in enumerate(tests, 1):
    base = lines[start + 1][0]
    body = lines[start + 1:end]
    for address, text in body:
        text = re.sub(r"\b([0-9a-f]+) <[^>]*>", lambda m: "+%x" % (int(m.group(1), 16) - base)
                      if base <= int(m.group(1), 16) <= lines[end][0] else m.group(0), text)
        text = re.sub(r"<__block_paragraphs\+0x[0-9a-f]+>", "", text).strip()
        print("  %5x  %s" % (address - base, text))
    print("test %d: %d instructions" % (n, len(body)))
    total += len(body)
print("all %d timed tests: %d instructions" % (len(tests), total))
'
