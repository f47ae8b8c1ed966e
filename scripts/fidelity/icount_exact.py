#!/usr/bin/env python3
"""What a precise Kolvex run must read on a machine that executes one
instruction every 2^N ns (QEMU's -icount shift=N), and what it read.

    icount_exact.py WALK COUNTS_PER_TICK EDGE_ZONE SHIFT:HANDLER:REPORT...

WALK is what dos_walk.py timed-moves printed for the KOLVEX.EXE that ran;
COUNTS_PER_TICK timer channel 0's counts a tick (platform/pc.h) and
EDGE_ZONE the counts after a tick edge in which Kolvex waits before it
reads the clock (bench/precise_timing.cpp). Each SHIFT:HANDLER:REPORT is a
shift, the instructions the machine runs for one timer interrupt there
(irq0_cost.py) and a report with two or more precise runs made there.

The expected figures: the instructions between the two latches of timer
channel 0 around each move (a rep movs one instruction an element), plus
the timer's interrupt handler at every tick edge the move runs across, the
edges placed by the instructions from the test's start edge (the click
among them); that time in counts of channel 0 (1193182 a second) and the
line's numerator over it, as Kolvex works it out. Line 12 is its numerator
over the five moves' counts together; line 14 the instruction-rate pass
filling 16 ticks less the 16 handlers in them.

Prints, for each shift, each line's expected and measured figures, their
ratio, and the instructions the measured figure stands for beyond the
expected ones (the machine's own costs the model does not know); then the
three tables of the check, and for all.sh the lines FARTHEST (the ratio
farthest from 1) and MIPS (line 14 at each shift). Fails (exit 1, lines starting FAULT) when:
  - line 14 is not within 0.2% of the exact rate, 1000 / 2^N MIpS;
  - one step of the shift does not divide lines 7 to 12 by 4 within 1%;
  - two precise runs at one shift differ in lines 7 to 12 or 14 by more
    than one unit of the last digit, or than one count of the timer for
    each move a figure covers where that is worth more (a move's start
    reading can fall one count later from one run to the next: the start
    edge is seen up to a few instructions late, by where waitTickEdge's
    polling loop stood; at shift 3 one count moves line 9 by 52 units);
  - a measured figure of lines 7 to 12 or 14 is not within 0.1% of the
    expected one."""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report_figures import NAMES, NUMERATORS, figures, records  # noqa: E402

PIT_HZ = 1193182  # timer channel 0's input clock
# waitTickEdge after the handler of its tick: the read that sees the new
# count, its test, the increment and the return.
EDGE_EXIT = 5
PASS = 25         # instructions a pass of the instruction-rate window counts
WINDOW_TICKS = 16
WINDOW_MS = 879
MOVES = [7, 8, 9, 10, 11]
CHECKED = MOVES + [12, 14]


def tick_instructions(shift, counts_per_tick):
    return counts_per_tick / PIT_HZ * 1e9 / 2 ** shift


def run_across_edges(t, n, tick, handler):
    """The time after n instructions from time t (in instructions since the
    start edge), the timer's handler of `handler` instructions at each tick
    edge on the way; and how many edges that was."""
    edges = 0
    edge = (math.floor(t / tick) + 1) * tick
    while t + n >= edge:
        n -= edge - t
        t = edge + handler
        edges += 1
        edge += tick
    return t + n, edges


def repeat_allowance(line, figure, counts_per_tick, step=1):
    """How far two runs of the same precise run may read apart: one unit of
    the last digit, or the figure's change for `step` counts of the timer in
    each move it covers where that is more (a machine whose timer moves by
    more than one count at a time reads that much apart)."""
    if line == 14:
        return 0.001
    moves = (len(MOVES) if line == 12 else 1) * step
    counts = NUMERATORS[line - 1] * counts_per_tick / figure
    return max(1, math.ceil(figure * moves / (counts - moves)))


def read_walk(path):
    moves, setup = {}, None
    for line in open(path):
        f = line.split()
        if f[1] == "before":
            moves[int(f[0])] = {"before": int(f[2]), "interval": int(f[4]), "blocks": int(f[6]),
                                "elements": int(f[8])}
        elif f[1] == "setup":
            setup = int(f[2])
    return moves, setup


def read_arguments(doc):
    """The arguments both checks begin with: WALK COUNTS_PER_TICK EDGE_ZONE,
    then at least one run. Gives the walk, its setup instructions, the two
    numbers and the faults list; a walk without the five moves and their
    setup is reported at once."""
    if len(sys.argv) < 5:
        print(doc)
        sys.exit(2)
    walk, setup = read_walk(sys.argv[1])
    faults = []
    if sorted(walk) != MOVES or setup is None:
        faults.append(f"the walk has lines {sorted(walk)} and setup {setup}")
        report_faults(faults)
    return walk, setup, int(sys.argv[2], 0), int(sys.argv[3], 0), faults


def expected_at(shift, handler, walk, setup, counts_per_tick, edge_zone, faults):
    """Per line: the expected figure, and for the moves the interval in
    instructions and the interrupts in it."""
    tick = tick_instructions(shift, counts_per_tick)
    out, counts_sum = {}, 0.0
    for line in MOVES:
        m = walk[line]
        t1, _ = run_across_edges(handler + EDGE_EXIT, m["before"], tick, handler)
        t2, edges = run_across_edges(t1, m["interval"], tick, handler)
        for name, t in (("start", t1), ("end", t2)):
            into = (t % tick) / tick * counts_per_tick
            if into < edge_zone:
                faults.append(f"shift {shift}, line {line}: the {name} reading falls {into:.0f} counts after a "
                              f"tick edge, where Kolvex waits: the walk's clock readings do not hold")
        counts = (t2 - t1) * 2 ** shift * PIT_HZ / 1e9
        counts_sum += counts
        out[line] = {"figure": NUMERATORS[line - 1] * counts_per_tick / counts, "instructions": t2 - t1,
                     "interrupts": edges, "counts": counts}
    out[12] = {"figure": NUMERATORS[11] * counts_per_tick / counts_sum}
    # The window: from the start edge's handler on, passes until the read
    # after the sixteenth edge's handler; on average half a pass runs on.
    passes_time = WINDOW_TICKS * tick - (handler + EDGE_EXIT + setup) - (WINDOW_TICKS - 1) * handler
    out[14] = {"figure": (passes_time + PASS / 2) / WINDOW_MS / 1000}
    return out


def load_shifts(args, faults, where=lambda shift: f"shift {shift}"):
    """The SHIFT:HANDLER:REPORT arguments: per shift its handler's
    instructions and the precise runs of its report."""
    shifts = {}
    for arg in args:
        shift, handler, report = arg.split(":", 2)
        runs = [figures(rows) for _, rows in records(open(report, "rb").read())]
        if len(runs) < 2:
            faults.append(f"{where(int(shift))}: {len(runs)} precise runs in {report}, two expected")
            continue
        shifts[int(shift)] = {"handler": int(handler), "runs": runs}
    return shifts


def check_shifts(shifts, walk, setup, counts_per_tick, edge_zone, faults,
                 heading=lambda shift: f"icount shift {shift}", where=lambda shift: f"shift {shift}", step=1,
                 beyond_out=None):
    """One machine at each of its shifts: prints each line's expected and
    measured figures and what lies beyond, adds the faults of the figures,
    of line 14 and of the two runs (each named by where(shift); the runs
    may read `step` counts of the timer apart a move), and returns
    {(shift, line): (expected, measured)}. beyond_out, when given, gets the
    text of what lies beyond for each (shift, line) of a move."""
    table = {}
    for shift, s in sorted(shifts.items()):
        exp = expected_at(shift, s["handler"], walk, setup, counts_per_tick, edge_zone, faults)
        rate = 1000 / 2 ** shift
        tick = tick_instructions(shift, counts_per_tick)
        print(f"## {heading(shift)}: {rate:g} MIpS exactly, {tick:.1f} instructions a tick, "
              f"a timer interrupt {s['handler']} instructions")
        print()
        print("| line | figure | moves | interrupts | expected | measured | ratio | beyond expected (instructions) | per rep movs |")
        print("|---|---|---|---:|---:|---:|---:|---:|---:|")
        first, second = s["runs"][0], s["runs"][1]
        for line in CHECKED:
            e = exp[line]["figure"]
            got = first[line - 1]
            table[(shift, line)] = (e, got)
            if line == 14:
                print(f"| 14 | {NAMES[13]} | | {WINDOW_TICKS} | {e:.4f} | {got:.3f} | {got / e:.5f} | | |")
                continue
            moves = beyond = per = ""
            if line in MOVES:
                m = walk[line]
                moves = f"{m['blocks']} x {m['elements']}"
                # The time the figure stands for: its counts, within half a
                # unit of the figure.
                counts = NUMERATORS[line - 1] * counts_per_tick / (got + 0.5)
                instructions = counts * 1e9 / PIT_HZ / 2 ** shift
                spread = instructions * 0.5 / got + 1e9 / PIT_HZ / 2 ** shift
                diff = instructions - exp[line]["instructions"]
                beyond = f"{diff:+.0f} ± {spread:.0f}"
                per = f"{diff / m['blocks']:+.2f}"
                if beyond_out is not None:
                    beyond_out[(shift, line)] = f"{beyond} ({per} a rep movs)"
            interrupts = exp[line].get("interrupts", "")
            print(f"| {line} | {NAMES[line - 1]} | {moves} | {interrupts} | {e:.1f} | {got:g} | {got / e:.5f} | {beyond} | {per} |")
            if abs(got / e - 1) > 0.001:
                faults.append(f"{where(shift)}, line {line}: {got:g} measured, {e:.1f} expected: beyond 0.1%")
        for line in CHECKED:
            a, b = first[line - 1], second[line - 1]
            if abs(a - b) > repeat_allowance(line, a, counts_per_tick, step) + 1e-9:
                faults.append(f"{where(shift)}, line {line}: the same precise run read {a:g} and {b:g}")
        mips = first[13]
        if abs(mips / rate - 1) > 0.002:
            faults.append(f"{where(shift)}: line 14 reads {mips} MIpS, {rate:g} exactly: beyond 0.2%")
        print()
        print(f"Line 14 over the exact rate: {mips / rate:.5f}. The same precise run twice: "
              + ", ".join(f"{first[i - 1]:g}/{second[i - 1]:g}" for i in CHECKED))
        print()
    return table


def step_ratios(table, order, faults, where=lambda shift: f"shift {shift}"):
    """{(line, shift, next shift): a figure over the next shift's} for lines
    7 to 12; a step of two shifts (a quarter of the rate) that does not
    divide by 4 within 1% is a fault, named by where(shift)."""
    ratios = {}
    for line in MOVES + [12]:
        for a, b in zip(order, order[1:]):
            r = table[(a, line)][1] / table[(b, line)][1]
            ratios[(line, a, b)] = r
            if b - a == 2 and abs(r / 4 - 1) > 0.01:
                faults.append(f"line {line}: {where(a)} over {where(b)} is {r:.4f}, 4 within 1% expected")
    return ratios


def main():
    walk, setup, counts_per_tick, edge_zone, faults = read_arguments(__doc__)
    shifts = load_shifts(sys.argv[4:], faults)

    beyond_at = {}
    table = check_shifts(shifts, walk, setup, counts_per_tick, edge_zone, faults, beyond_out=beyond_at)

    order = sorted(shifts)
    print("## Expected and measured, each shift")
    print()
    print("| line | " + " | ".join(f"shift {s}: expected | measured | ratio" for s in order) + " |")
    print("|---|" + "---:|---:|---:|" * len(order))
    for line in CHECKED:
        cells = []
        for s in order:
            e, got = table[(s, line)]
            cells.append((f"{e:.4f} | {got:.3f}" if line == 14 else f"{e:.1f} | {got:g}") + f" | {got / e:.5f}")
        print(f"| {line} | " + " | ".join(cells) + " |")
    print()
    print("## One step of the shift: figure over the next shift's (4 expected, within 1%)")
    print()
    steps = list(zip(order, order[1:]))
    ratios = step_ratios(table, order, faults)
    print("| line | " + " | ".join(f"shift {a} / shift {b}" for a, b in steps) + " |")
    print("|---|" + "---:|" * len(steps))
    for line in MOVES + [12]:
        print(f"| {line} | " + " | ".join(f"{ratios[(line, a, b)]:.4f}" for a, b in steps) + " |")
    print()
    print("## Line 14 and the exact rate")
    print()
    print("| shift | exact rate (MIpS) | line 14 | line 14 / exact |")
    print("|---:|---:|---:|---:|")
    for s in order:
        rate = 1000 / 2 ** s
        print(f"| {s} | {rate:g} | {table[(s, 14)][1]:.3f} | {table[(s, 14)][1] / rate:.5f} |")
    # For the figures' table of all.sh: the tables above, a row a line.
    at = "; ".join(f"shift {s}" for s in order)
    print(f"ROW\tQEMU icount: the timer interrupt's instructions a tick (gdb), {at}\t"
          + "; ".join(str(shifts[s]["handler"]) for s in order))
    for line in CHECKED:
        cells = []
        for s in order:
            e, got = table[(s, line)]
            cells.append((f"{e:.4f} / {got:.3f}" if line == 14 else f"{e:.1f} / {got:g}") + f" ({got / e:.5f})")
        print(f"ROW\tQEMU icount: line {line}, {NAMES[line - 1]}, expected / measured (ratio), {at}\t" + "; ".join(cells))
    for line in MOVES:
        print(f"ROW\tQEMU icount: line {line}, instructions beyond the expected ones, {at}\t"
              + "; ".join(beyond_at[(s, line)] for s in order))
    steps_at = "; ".join(f"shift {a} / shift {b}" for a, b in steps)
    for line in MOVES + [12]:
        print(f"ROW\tQEMU icount: line {line}, figure over the next shift's, {steps_at}\t"
              + "; ".join(f"{ratios[(line, a, b)]:.4f}" for a, b in steps))
    (s, line), (e, got) = max(table.items(), key=lambda kv: abs(kv[1][1] / kv[1][0] - 1))
    print(f"FARTHEST {got / e:.5f} (shift {s}, line {line})")
    print("MIPS " + ", ".join(f"shift {s}: {table[(s, 14)][1]:.3f}" for s in order))
    report_faults(faults)


def report_faults(faults):
    for f in faults:
        print(f"FAULT: {f}")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
