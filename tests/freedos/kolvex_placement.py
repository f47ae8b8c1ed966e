#!/usr/bin/env python3
"""Where a KOLVEX.EXE run that has ended left its blocks, from conventional
memory as it stood after the run.

    kolvex_placement.py MEM MAP SEGMENT

MEM: the first 640 KB of the machine (linear from 0); MAP: KOLVEX.MAP, the
linker's map of the image that ran; SEGMENT: the run's PSP segment (hex).
After a run, TransferBuffer and CopyTarget hold the constant pattern
(AAE7CCFFh in every 32-bit word) and nothing else of the block is written
but the image, the screen save, the state and the stack. Checks that each
starts the first 4 KiB page of linear memory at or after where it may lie
(TransferBuffer: the start of .bss, where the program's page area lies;
CopyTarget: the segment after the program's 64 KiB one), and that the bytes they skip
to get there, and the copy area after CopyTarget up to the block's end, are
zero (the start-up code zeroed them). Exits 1 with a line per fault.
"""
import re
import sys

PAGE = 0x1000
BLOCK = 0x8000
PATTERN = bytes.fromhex("ffcce7aa") * (BLOCK // 4)


def symbol(map_text, pattern):
    m = re.search(pattern, map_text, re.M)
    if not m:
        sys.exit(f"FAULT: no {pattern!r} in the map")
    return int(m.group(1), 16)


def page_up(linear):
    return (linear + PAGE - 1) & ~(PAGE - 1)


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    mem = open(argv[1], "rb").read()
    map_text = open(argv[2]).read()
    seg = int(argv[3], 16)
    bss = symbol(map_text, r"^\s+0x([0-9a-f]+)\s+__bss_start = ")
    block = symbol(map_text, r"^\s+0x([0-9a-f]+)\s+__block_paragraphs = ")
    base = seg * 16
    faults = []

    def block_at(name, lowest):
        at = page_up(lowest)
        print(f"{name}: the first page at or after {lowest:05X}h, {at:05X}h, {at - lowest} bytes on")
        if mem[at:at + BLOCK] != PATTERN:
            faults.append(f"{name} is not at {at:05X}h: the 32 KiB there do not hold the pattern")
        if any(mem[lowest:at]):
            faults.append(f"the {at - lowest} bytes before {name} ({lowest:05X}h to {at:05X}h) are not all zero")
        return at

    print(f"KOLVEX.EXE at {seg:04X}h: its segment at {base % PAGE:03X}h in its page")
    block_at("TransferBuffer", base + bss)
    copy = block_at("CopyTarget", base + 0x10000)
    end = base + block * 16
    if any(mem[copy + BLOCK:end]):
        faults.append(f"the copy area after CopyTarget ({copy + BLOCK:05X}h to {end:05X}h) is not all zero")
    for f in faults:
        print(f"FAULT: {f}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
