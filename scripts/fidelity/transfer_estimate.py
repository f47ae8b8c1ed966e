#!/usr/bin/env python3
"""The comparison transfer_estimate.sh prints.

    transfer_estimate.py CLICK_LISTING START RECORD_HEADER TICKS_JSON PRECISE_JSON

CLICK_LISTING is startSignal and the countdown it calls, one "address<TAB>
bytes<TAB>instruction" line each (dos_disassemble); START is startSignal's
address. The click's instructions are counted by stepping that code from
START to its return: the few instructions it holds (moves, port reads and
writes, and/or/test/dec, calls, branches) are modelled on 32-bit registers
and the stack; any other instruction stops the count. RECORD_HEADER is
bench/report_record.h, whose ResultLines give each line's numerator and what
it divides by. The JSON files are kolvex-report --json of the tick and the
precise references."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dos_listing import instructions  # noqa: E402

TICK_SECONDS = 65536 / 1193182
WITHIN = 0.05


def read_listing(path):
    """{address: text} and {address: the next instruction's address}."""
    listed = instructions(path)
    code = {a: t for a, _, _, t in listed}
    following = {a[0]: b[0] for a, b in zip(listed, listed[1:])}
    return code, following


REGS = ("eax", "ebx", "ecx", "edx", "esi", "edi")


def click_instructions(listing, start):
    """Steps the click from its first instruction to its return to the
    caller; gives the number of instructions executed, the call into the
    click and its return included."""
    code, following = read_listing(listing)
    regs = {r: 0 for r in REGS}
    regs["esp"] = 0x10000
    stack = {}
    zf = False
    pc = start
    executed = 1  # the call that enters the click
    depth = 0

    def value(operand):
        if operand.startswith("$"):
            return int(operand[1:], 16)
        if operand == "(%esp)":
            return stack.get(regs["esp"], 0)
        name = operand.lstrip("%")
        if name in ("al", "cl", "dl", "bl"):
            return regs["e" + name[0] + "x"] & 0xFF
        return regs[name]

    def store(operand, v):
        v &= 0xFFFFFFFF
        if operand == "(%esp)":
            stack[regs["esp"]] = v
            return
        name = operand.lstrip("%")
        if name in ("al", "cl", "dl", "bl"):
            full = "e" + name[0] + "x"
            regs[full] = (regs[full] & ~0xFF) | (v & 0xFF)
        else:
            regs[name] = v

    while True:
        if pc not in code:
            sys.exit(f"the click leaves its listing at {pc:x}")
        text = code[pc]
        executed += 1
        op, _, args = text.partition(" ")
        ops = args.split(",") if args else []
        following_pc = following.get(pc)
        if op in ("push",):
            regs["esp"] -= 4
            stack[regs["esp"]] = value(ops[0])
        elif op in ("pop",):
            store(ops[0], stack.get(regs["esp"], 0))
            regs["esp"] += 4
        elif op == "mov":
            store(ops[1], value(ops[0]))
        elif op == "in":
            store(ops[1], 0)
        elif op == "out":
            pass
        elif op in ("and", "or"):
            v = value(ops[1]) & value(ops[0]) if op == "and" else value(ops[1]) | value(ops[0])
            store(ops[1], v)
            zf = (v & 0xFFFFFFFF) == 0
        elif op == "test":
            zf = (value(ops[0]) & value(ops[1])) == 0
        elif op == "dec":
            v = (value(ops[0]) - 1) & 0xFFFFFFFF
            store(ops[0], v)
            zf = v == 0
        elif op in ("calll", "call"):
            regs["esp"] -= 4
            stack[regs["esp"]] = following_pc
            depth += 1
            following_pc = int(ops[0], 16)
        elif op in ("retl", "ret"):
            if depth == 0:
                return executed
            following_pc = stack[regs["esp"]]
            regs["esp"] += 4
            depth -= 1
        elif op in ("je", "jne", "jmp"):
            taken = op == "jmp" or (op == "je") == zf
            if taken:
                following_pc = int(ops[0], 16)
        else:
            sys.exit(f"an instruction the count does not model: {pc:x} {text}")
        pc = following_pc


def result_lines(header):
    """(numerator, tests timed behind it) per line in running order, from
    the ResultLines table: a composite of a group sums the tests since the
    group's first (the one that sets GroupTicks), the total all tests."""
    rows = re.findall(r'\{"[^"]*\\0\$", \{\d+, \d+\}, (\d+), Divisor::(\w+), SumEffect::(\w+), SumEffect::(\w+)',
                      open(header).read())
    lines = []
    group = 0
    for numerator, divisor, group_effect, _ in rows:
        if divisor == "Own":
            group = 1 if group_effect == "Set" else group + 1
            lines.append((int(numerator), 1))
        elif divisor == "Group":
            lines.append((int(numerator), group))
        elif divisor == "Total":
            lines.append((int(numerator), sum(t for n, t in lines if t == 1 and n)))
    if len(lines) != 13:
        sys.exit(f"{header}: {len(lines)} result lines of kBytes/Sec read, 13 expected")
    return lines


def main():
    listing, start, header, ticks_json, precise_json = sys.argv[1:]
    click = click_instructions(listing, int(start, 16))
    lines = result_lines(header)
    ticks = json.load(open(ticks_json))["runs"]
    precise = {r["dosbox_cycles"]: r for r in json.load(open(precise_json))["runs"]}
    print(f"The start click: {click} instructions executed (startSignal in KOLVEX.EXE, stepped)")
    verdicts = []
    for run in ticks:
        cycles = run["dosbox_cycles"]
        p = precise.get(cycles)
        if p is None:
            print(f"no precise reference at {cycles} cycles")
            continue
        mips = run["figures"][13]["value"]
        click_ticks = click / (mips * 1e6) / TICK_SECONDS
        print()
        print(f"DOSBox cycles {cycles}: {mips:.3f} MIpS, the click {click_ticks:.3f} ticks")
        print(f"{'line':>4}  {'':<34} {'ticks':>7} {'estimate':>9} {'precise':>9} {'ratio':>6}  "
              f"{'transfer alone from the ticks':<29} {'precise in it'}")
        within = 0
        for f, pf in zip(run["figures"][:13], p["figures"][:13]):
            numerator, tests = lines[f["line"] - 1]
            counts = f.get("ticks") or []
            if not counts:
                print(f"{f['line']:>4}  {f['label']:<34} no tick counts fit")
                continue
            lo, hi = counts[0], counts[-1]
            middle = (lo + hi) / 2
            work = middle - tests * (0.5 + click_ticks)
            # The transfer alone took more than the interval's whole ticks
            # less one tick a test, less the clicks, and at most the ticks
            # less the clicks.
            shortest = lo - tests - tests * click_ticks
            longest = hi - tests * click_ticks
            estimate = numerator / work if work > 0 else float("inf")
            ratio = estimate / pf["value"]
            ok = abs(ratio - 1) <= WITHIN
            within += ok
            low = numerator / longest if longest > 0 else float("inf")
            high = numerator / shortest if shortest > 0 else float("inf")
            inside = low <= pf["value"] <= high
            span = f"{low:,.0f}-{high:,.0f}" if high != float("inf") else f"{low:,.0f}-inf"
            tick_text = str(lo) if lo == hi else f"{lo}-{hi}"
            print(f"{f['line']:>4}  {f['label']:<34} {tick_text:>7} {estimate:>9,.0f} {pf['value']:>9,} "
                  f"{ratio:>6.3f}  {span:<29} {'yes' if inside else 'NO'}")
        verdicts.append((cycles, within))
        print(f"within {WITHIN:.0%} of the precise figure: {within} of 13")
    print()
    for cycles, within in verdicts:
        print(f"SUMMARY cycles {cycles}: {within} of 13 figures within {WITHIN:.0%}")


main()
