#!/usr/bin/env python3
"""Two exactly timed machines, QEMU's -icount and Bochs's cpu: ips, each held
to what the code must give at its rate and the two held to each other.

    exact_agreement.py WALK COUNTS_PER_TICK EDGE_ZONE MACHINE:SHIFT:HANDLER:REPORT...

WALK, COUNTS_PER_TICK and EDGE_ZONE as for icount_exact.py. MACHINE is qemu
or bochs; SHIFT the rate, 10^9 / 2^SHIFT instructions a second (-icount
shift=SHIFT on QEMU, ips=10^9 / 2^SHIFT on Bochs); HANDLER the instructions
that machine runs for one timer interrupt (its BIOS's and DOS's handler,
measured on it); REPORT two or more precise runs made there.

Each machine gets icount_exact.py's check: lines 7 to 12 and 14 within 0.1%
of the figures the code must give there (its own timer interrupt in them),
line 14 within 0.2% of the exact rate, a quarter of lines 7 to 12 for each
step of two shifts within 1%, the two runs alike (on Bochs to two counts of
the timer a move, since its timer chip runs on whole microseconds). Then the two against each
other at each rate: lines 7 to 12 within 0.2% (each machine's timer
interrupt weighs most at the lowest rate). Prints each machine's tables,
then the table of expected, measured on QEMU, measured on Bochs and their
ratios, the steps and line 14 of both; for the figures, the lines
FARTHEST_QEMU, FARTHEST_BOCHS (measured over expected farthest from 1),
AGREEMENT (Bochs over QEMU farthest from 1), MIPS_BOCHS and HANDLERS. Fails
(exit 1, lines starting FAULT, each naming the line, the machine and the
rate) when any of it does not hold."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from icount_exact import (CHECKED, MOVES, check_shifts, load_shifts, read_arguments,  # noqa: E402
                          report_faults, step_ratios)
from report_figures import NAMES  # noqa: E402

AGREEMENT = 0.002  # lines 7 to 12, one machine over the other at one rate


def rate_of(shift):
    return 1000 / 2 ** shift


# How each machine names its rate, and the counts its timer chip moves by at
# a time: QEMU's counts on the machine's nanoseconds, Bochs's on its whole
# microseconds (its virtual timers run in microseconds), 1.19 counts each, so
# that a reading of Bochs's may fall two counts later from one run to the
# next.
MACHINES = {
    "qemu": {"name": "QEMU", "at": lambda s: f"QEMU icount shift {s}", "step": 1},
    "bochs": {"name": "Bochs", "at": lambda s: f"Bochs ips {10 ** 9 // 2 ** s:,}", "step": 2},
}


def farthest(table):
    (s, line), (e, got) = max(table.items(), key=lambda kv: abs(kv[1][1] / kv[1][0] - 1))
    return f"{got / e:.5f} ({line_at(line, s)})"


def line_at(line, shift):
    return f"line {line} at {rate_of(shift):g} MIpS"


def main():
    walk, setup, counts_per_tick, edge_zone, faults = read_arguments(__doc__)
    args = {m: [] for m in MACHINES}
    for arg in sys.argv[4:]:
        machine, rest = arg.split(":", 1)
        if machine not in MACHINES:
            print(f"exact_agreement.py: no machine {machine} (qemu or bochs)", file=sys.stderr)
            sys.exit(2)
        args[machine].append(rest)

    tables, shifts = {}, {}
    for m, d in MACHINES.items():
        shifts[m] = load_shifts(args[m], faults, where=d["at"])
        tables[m] = check_shifts(shifts[m], walk, setup, counts_per_tick, edge_zone, faults,
                                 heading=d["at"], where=d["at"], step=d["step"])
    order = sorted(set(shifts["qemu"]) & set(shifts["bochs"]))
    alone = sorted(set(shifts["qemu"]) ^ set(shifts["bochs"]))
    if alone:
        faults.append(f"rates measured on one machine only: {', '.join(f'{rate_of(s):g} MIpS' for s in alone)}")
    if not order:
        report_faults(faults + ["no rate measured on both machines"])

    print("## QEMU and Bochs at each rate")
    print()
    print("Expected: what the code must give on that machine at that rate, its own timer interrupt in it.")
    print()
    print("| rate (MIpS) | line | figure | QEMU expected | QEMU | QEMU / expected | Bochs expected | Bochs | "
          "Bochs / expected | Bochs / QEMU |")
    print("|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|")
    agreement = {}
    for s in order:
        for line in CHECKED:
            (eq, q), (eb, b) = tables["qemu"][(s, line)], tables["bochs"][(s, line)]
            fmt = (lambda v: f"{v:.4f}") if line == 14 else (lambda v: f"{v:.1f}")
            got = (lambda v: f"{v:.3f}") if line == 14 else (lambda v: f"{v:g}")
            print(f"| {rate_of(s):g} | {line} | {NAMES[line - 1]} | {fmt(eq)} | {got(q)} | {q / eq:.5f} | "
                  f"{fmt(eb)} | {got(b)} | {b / eb:.5f} | {b / q:.5f} |")
            if line == 14:
                continue
            agreement[(s, line)] = (q, b)
            if abs(b / q - 1) > AGREEMENT:
                faults.append(f"{line_at(line, s)}: Bochs reads {b:g}, QEMU {q:g}, Bochs / QEMU {b / q:.5f}: "
                              f"beyond {AGREEMENT:.1%} of each other")
    print()
    print("## One step of the rate: a figure over the one at a quarter of the rate (4 within 1%)")
    print()
    steps = [(a, b) for a, b in zip(order, order[1:])]
    ratios = {m: step_ratios(tables[m], order, faults, where=MACHINES[m]["at"]) for m in MACHINES}
    print("| line | " + " | ".join(f"{m['name']} {rate_of(a):g} / {rate_of(b):g}" for m in MACHINES.values()
                                    for a, b in steps) + " |")
    print("|---|" + "---:|" * (len(steps) * len(MACHINES)))
    for line in MOVES + [12]:
        print(f"| {line} | " + " | ".join(f"{ratios[m][(line, a, b)]:.4f}" for m in MACHINES for a, b in steps) + " |")
    print()
    print("## Line 14 and the exact rate (within 0.2%)")
    print()
    print("| rate (MIpS) | QEMU | QEMU / exact | Bochs | Bochs / exact |")
    print("|---:|---:|---:|---:|---:|")
    for s in order:
        q, b = tables["qemu"][(s, 14)][1], tables["bochs"][(s, 14)][1]
        print(f"| {rate_of(s):g} | {q:.3f} | {q / rate_of(s):.5f} | {b:.3f} | {b / rate_of(s):.5f} |")
    print()
    (s, line), (q, b) = max(agreement.items(), key=lambda kv: abs(kv[1][1] / kv[1][0] - 1))
    print(f"FARTHEST_QEMU {farthest(tables['qemu'])}")
    print(f"FARTHEST_BOCHS {farthest(tables['bochs'])}")
    print(f"AGREEMENT {b / q:.5f} ({line_at(line, s)}: Bochs {b:g}, QEMU {q:g})")
    print("MIPS_BOCHS " + ", ".join(f"{rate_of(s):g}: {tables['bochs'][(s, 14)][1]:.3f}" for s in order))
    print("HANDLERS " + ", ".join(f"{MACHINES[m]['name']} {sorted({v['handler'] for v in shifts[m].values()})}"
                                  for m in MACHINES))
    report_faults(faults)


if __name__ == "__main__":
    main()
