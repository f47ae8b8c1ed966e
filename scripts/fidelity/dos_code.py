#!/usr/bin/env python3
"""Reads a function of KOLVEX.EXE as dos_disassemble (common.sh) prints it,
one "address<TAB>bytes<TAB>instruction" line each, and checks what runs.

    dos_code.py string-moves DISASSEMBLY
        the block moves' width dispatch: for each width it compares, the
        string instruction its branch runs, one "width<TAB>address<TAB>
        bytes<TAB>instruction" line each; exits 1 when the function holds a
        string instruction other than rep movs, not three of them, a loop or
        a call, or a branch that runs no string move
    dos_code.py pass DISASSEMBLY BIOS_DATA_SEG TICK_COUNT_OFF
        the instruction-rate pass of countInstructionWindow, listed, then
        "SUMMARY written executed steps"; exits 1 when it does not execute
        25 instructions, 18 of them the steps of one LOOP to itself, from an
        add of 25, with one 32-bit load of TickCount through FS (loaded with
        the data area's segment before it) and no call; the segment and the
        offset as objdump prints them (0x40, 0x6c), from platform/pc.h

Lines that fail a check start with FAULT."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dos_listing import instructions  # noqa: E402


def read(path):
    """The instructions: (address, bytes, text with its blanks folded)."""
    return [(a, raw, text) for a, _, raw, text in instructions(path)]


def target(text):
    """The address a jump or LOOP goes to, or None."""
    m = re.search(r"0x([0-9a-f]+)$", text)
    return int(m.group(1), 16) if m else None


def string_moves(code):
    at = {a: i for i, (a, _, _) in enumerate(code)}
    ok = True
    strings = [c for c in code if re.search(r"\b(movs|lods|stos|scas|cmps|ins|outs)[bwl]?\b", c[2])]
    if any(not c[2].startswith("rep movs") for c in strings):
        print("FAULT: a string instruction other than rep movs"); ok = False
    if len(strings) != 3:
        print(f"FAULT: {len(strings)} rep movs, three expected (one per width)"); ok = False
    if any(c[2].startswith(("loop", "call")) for c in code):
        print("FAULT: a loop or call beside the string moves"); ok = False
    for i, (a, raw, t) in enumerate(code[:-1]):
        m = re.match(r"cmp \$0x([0-9a-f]+),%\w+$", t)
        n = code[i + 1][2]
        if not m or not re.match(r"j(e|ne) 0x", n):
            continue
        width = int(m.group(1), 16)
        path = at[target(n)] if n.startswith("je") else i + 2
        for a2, raw2, t2 in code[path:]:
            if t2.startswith("rep movs"):
                print(f"{width}\t{a2:x}\t{raw2}\t{t2}")
                break
            if t2.startswith(("jmp", "ret", "j")):
                print(f"FAULT: the {width}-bit branch runs no string move"); ok = False
                break
    return 0 if ok else 1


def instruction_pass(code, bios_data_seg, tick_count_off):
    # The pass: from the target of the first backward jb up to that jb.
    jb = next((i for i, (a, _, t) in enumerate(code) if t.startswith("jb ") and target(t) < a), None)
    if jb is None:
        print("FAULT: no backward jb in countInstructionWindow")
        return 1
    first = next(i for i, (a, _, _) in enumerate(code) if a == target(code[jb][2]))
    body = code[first:jb + 1]
    loops = [c for c in body if c[2].startswith("loop")]
    faults = []

    def fault(msg):
        print("FAULT: " + msg)
        faults.append(msg)

    if len(loops) != 1:
        fault(f"{len(loops)} LOOP instructions in the pass, one expected")
        return 1
    loop = loops[0]
    if target(loop[2]) != loop[0]:
        fault("the LOOP does not branch to itself")
    # The countdown: the move into CX or ECX before the LOOP.
    counts = [c for c in body if re.match(r"mov \$0x[0-9a-f]+,%e?cx$", c[2])]
    steps = int(re.search(r"\$0x([0-9a-f]+)", counts[-1][2]).group(1), 16) if counts else 0
    if steps != 18:
        fault(f"the countdown is {steps} steps, 18 expected")
    executed = len(body) - 1 + steps
    print(f"the pass, {body[0][0]:x}h to {body[-1][0]:x}h:")
    for a, raw, t in body:
        note = f"   x{steps}" if (a, raw, t) == loop else ""
        print(f"    {a:5x}:  {raw:<20} {t}{note}")
    print(f"instructions in the pass: {len(body)} written, {executed} executed, {steps} of them LOOP steps")
    if executed != 25:
        fault(f"a pass executes {executed} instructions, 25 expected")
    if not re.match(r"add \$0x19,", body[0][2]):
        fault("the pass does not begin by adding 25 to the count")
    ticks = [c for c in body if re.match(rf"mov %fs:{tick_count_off},%e[a-d]x$", c[2])]
    if len(ticks) != 1:
        fault("the pass does not read 40:6Ch with one 32-bit load through FS")
    if not any(re.match(rf"mov \${bios_data_seg},", c[2]) for c in code[:first]):
        fault("FS is not loaded with 40h before the pass")
    if any(c[2].startswith(("call", "int", "lcall")) for c in body):
        fault("the pass calls out")
    print(f"SUMMARY {len(body)} {executed} {steps}")
    return 1 if faults else 0


if __name__ == "__main__":
    checks = {"string-moves": (string_moves, 0), "pass": (instruction_pass, 2)}
    check = checks.get(sys.argv[1] if len(sys.argv) > 1 else "")
    if not check or len(sys.argv) != 3 + check[1]:
        print(__doc__)
        sys.exit(2)
    sys.exit(check[0](read(sys.argv[2]), *sys.argv[3:]))
