#!/usr/bin/env python3
"""The comparison transfer_estimate.sh prints.

    transfer_estimate.py LISTING IMAGE CONTROL_PORT CHANNEL0_PORT TICK_OFF RECORD_HEADER TICKS_JSON PRECISE_JSON

LISTING IMAGE CONTROL_PORT CHANNEL0_PORT TICK_OFF are what dos_walk.py
timed-moves reads (objdump of KOLVEX.ELF, KOLVEX.EXE, the timer's ports and
TickCount's offset): the click's instructions are counted by the same walk,
from the call of startSignal to its return. RECORD_HEADER is
bench/report_record.h, whose ResultLines give each line's numerator and what
it divides by. The JSON files are kolvex-report --json of the tick and the
precise references."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dos_stepper import Fault, new_walk  # noqa: E402
from dos_walk import walk_arguments  # noqa: E402

TICK_SECONDS = 65536 / 1193182
WITHIN = 0.05
CLICK = "bench::startSignal()"
# Where the walk returns to from the click: no instruction is there.
RETURN = 0


def click_instructions(code, order, image, ports, tick_off):
    """The instructions the click executes, the call into it and its return
    included."""
    starts = [a for a, f, _ in order if f == CLICK]
    if not starts:
        raise Fault(f"no {CLICK} in the listing")
    w = new_walk(code, image, ports, tick_off)
    w.push(RETURN, 32)
    at = starts[0]
    while at != RETURN:
        at = w.step(at)
    return w.count + 1  # the call that enters the click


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
    if len(sys.argv) != 9:
        print(__doc__)
        sys.exit(2)
    header, ticks_json, precise_json = sys.argv[6:]
    try:
        click = click_instructions(*walk_arguments(sys.argv[1:6]))
    except Fault as e:
        sys.exit(f"FAULT: the click: {e}")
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
        ratios = {}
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
            ratios[f["line"]] = f"{ratio:.3f}"
            ok = abs(ratio - 1) <= WITHIN
            within += ok
            low = numerator / longest if longest > 0 else float("inf")
            high = numerator / shortest if shortest > 0 else float("inf")
            inside = low <= pf["value"] <= high
            span = f"{low:,.0f}-{high:,.0f}" if high != float("inf") else f"{low:,.0f}-inf"
            tick_text = str(lo) if lo == hi else f"{lo}-{hi}"
            print(f"{f['line']:>4}  {f['label']:<34} {tick_text:>7} {estimate:>9,.0f} {pf['value']:>9,} "
                  f"{ratio:>6.3f}  {span:<29} {'yes' if inside else 'NO'}")
        verdicts.append((cycles, within, " / ".join(ratios.get(n, "-") for n in range(1, 14))))
        print(f"within {WITHIN:.0%} of the precise figure: {within} of 13")
    print()
    for cycles, within, _ in verdicts:
        print(f"SUMMARY cycles {cycles}: {within} of 13 figures within {WITHIN:.0%}")
    # For docs/figures.md (scripts/figures/transfer_estimate.sh).
    print(f"ROW\tThe start click, instructions executed (startSignal in KOLVEX.EXE, stepped)\t{click}")
    for cycles, within, ratios in verdicts:
        print(f"ROW\tDOSBox at {cycles} cycles: the transfer alone estimated from the tick reference over the "
              f"precise reference, lines 1 to 13\t{ratios}; {within} of 13 within {WITHIN:.0%}")


main()
