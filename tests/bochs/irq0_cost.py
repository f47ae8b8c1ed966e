#!/usr/bin/env python3
"""The instructions Bochs charges for one timer tick, IRQ 0, read from the
trace that run_bochs.js --trace leaves (Bochs's debugger: each instruction
with the machine's time before it, one unit an instruction at cpu: ips).

    irq0_cost.py TRACE

Prints "IRQ0 handler at SSSS:OOOO" (INT 8's vector), then for each timer
interrupt of the trace whose handler ran to its end "IRQ0 N ports P": N the
machine's time from the handler's first instruction until the interrupted
code runs again, P how many of those instructions were port instructions
(IN, OUT, INS, OUTS), the lines tests/freedos/irq0_cost.py prints for QEMU.
A handler whose time is not its count of traced instructions (Bochs
charging something else than one unit an instruction) prints "IRQ0 none"
with both. Exit status 1 when the trace holds no interrupt."""
import re
import sys

# "(0).[430826626] [0x0000000ffea9] f000:fea9 (unk. ctxt): xor ax, ax ; 31c0"
STEP = re.compile(r"^\(\d+\)\.\[(\d+)\] \[0x[0-9a-f]+\] ([0-9a-f]{4}:[0-9a-f]{4}) \([^)]*\): (\S+)")
VECTOR = re.compile(r"^0x0+20 <[^>]*>:\s+0x([0-9a-f]{4})\s+0x([0-9a-f]{4})")
PORTS = {"in", "out", "insb", "insw", "insd", "outsb", "outsw", "outsd"}


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    lines = open(sys.argv[1], encoding="latin1").read().splitlines()
    for line in lines:
        m = VECTOR.match(line)
        if m:
            print(f"IRQ0 handler at {m.group(2)}:{m.group(1)}")
    if "trace on" in lines:
        lines = lines[lines.index("trace on"):]
    found = 0
    i = 0
    while i < len(lines):
        if "Interrupt 0x08 occurred" not in lines[i]:
            i += 1
            continue
        # The first step after it is the handler's first instruction, shown
        # at the address it interrupted (where the handler returns to).
        i += 1
        steps = []
        while i < len(lines) and "Interrupt 0x08 occurred" not in lines[i]:
            m = STEP.match(lines[i])
            if m:
                steps.append((int(m.group(1)), m.group(2), m.group(3)))
            i += 1
            if len(steps) > 1 and steps[-1][1] == steps[0][1]:
                break
        if len(steps) < 2 or steps[-1][1] != steps[0][1]:
            continue  # the trace ended inside this handler
        found += 1
        time = steps[-1][0] - steps[0][0]
        ports = sum(1 for _, _, op in steps[1:-1] if op in PORTS)
        if time != len(steps) - 1:
            print(f"IRQ0 none: {time} units of time for {len(steps) - 1} instructions")
        else:
            print(f"IRQ0 {time} ports {ports}")
    if found == 0:
        print("IRQ0 none: no timer interrupt in the trace")
        sys.exit(1)


if __name__ == "__main__":
    main()
