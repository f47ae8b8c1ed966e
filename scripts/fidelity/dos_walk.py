#!/usr/bin/env python3
"""Walks the code of the DOS Kolvex as the processor runs it and counts the
instructions it executes (the walk itself is dos_stepper.py), and lists the
code of its timed tests.

    dos_walk.py timed-moves LISTING IMAGE CONTROL_PORT CHANNEL0_PORT TICK_OFF
        one line per timed test of lines 7 to 11 in a precise run
        (KOLVEX=PRECISE): "LINE before INSTRUCTIONS interval INSTRUCTIONS
        blocks N elements E work WORK", where "before" counts from the
        return of the start edge's waitTickEdge to the first latch of timer
        channel 0 (the click among them), "interval" from that latch to the
        second (the transfer and the two clock readings around it), and the
        rep moves of the interval are N blocks of E elements; then "14 setup
        INSTRUCTIONS", from the instruction-rate window's start edge to its
        first pass
    dos_walk.py timed-path LISTING
        the code of each timed test between its two tick edges, from the
        return of the start edge's waitTickEdge to the call of the end
        edge's, with addresses (and the targets inside the test) made
        relative to the test's first instruction, so that the listings of
        two builds can be compared with diff; each test ends with "test N:
        I instructions" (N in running order), and the last line sums them

LISTING is objdump -d -M i8086 --no-show-raw-insn -C of KOLVEX.ELF; IMAGE is
KOLVEX.EXE (loaded at 100h: the constants the code reads); the ports and the
offset of TickCount as platform/pc.h names them (pc_constant.sh). A walk
that meets a value it cannot know, or an instruction it does not know,
prints "FAULT: ..." with the address and exits 1."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dos_listing import called, read_listing  # noqa: E402
from dos_stepper import Fault, new_walk  # noqa: E402


def timed_tests(order):
    """The timed tests: (index after the start edge's call, index of the end
    edge's call, the line's index given to recordTimedTest)."""
    edges = [i for i, (_, _, t) in enumerate(order) if (called(t) or "").startswith("bench::waitTickEdge")]
    tests = []
    for n, start in enumerate(edges[:-1]):
        if not any((called(t) or "").startswith("bench::startSignal") for _, _, t in order[start + 1:start + 4]):
            continue
        end = edges[n + 1]
        line = None
        for a, f, t in order[end:end + 12]:
            m = re.match(r"^mov \$0x([0-9a-f]+),%eax$", t)
            if m:
                line = int(m.group(1), 16)
            if (called(t) or "").startswith("bench::recordTimedTest"):
                break
        tests.append((start + 1, end, line))
    return tests


def clock_byte(order, tests):
    """The byte the clock test compares with 1 before the start reading."""
    found = set()
    for first, _, _ in tests:
        for i in range(first, first + 8):
            m = re.match(r"^cmpb \$0x1,(-?0x[0-9a-f]+)$", order[i][2])
            if m and (called(order[i + 3][2]) or "").startswith("bench::readClockToStart"):
                found.add(int(m.group(1), 16) & 0xFFFF)
    if len(found) != 1:
        raise Fault(f"the clock test's byte: {sorted(found) or 'none'} found")
    return found.pop()


# The result line of the line index recordTimedTest is given (0 = line 1).
MOVE_LINES = {6: 7, 7: 8, 8: 9, 9: 10, 10: 11}


def timed_moves(code, order, image, ports, tick_off):
    """Per line 7 to 11: (line, before, interval, blocks, elements, work)."""
    tests = timed_tests(order)
    clock = clock_byte(order, tests)
    shared = {}
    out = []
    for first, end, index in tests:
        if index not in MOVE_LINES:
            continue
        w = new_walk(code, image, ports, tick_off, shared)
        w.constant_bytes[clock] = 1  # TransferClock::TimerChip
        at = order[first][0]
        end_at = order[end][0]
        while len(w.latches) < 2:
            if at == end_at or at is None:
                raise Fault(f"line {MOVE_LINES[index]}: the end edge came before two latches of channel 0")
            at = w.step(at)
        moves = [n for m, n in w.reps if "movs" in m]
        if not moves or len(set(moves)) != 1:
            raise Fault(f"line {MOVE_LINES[index]}: rep moves {moves[:4]}... in the interval")
        work = sorted({re.findall(r"(\w+)\(", called(t))[-1] for a, f, t in order[first:end]
                       if called(t) and re.search(r"::move\w*\(", called(t))})
        out.append((MOVE_LINES[index], w.latches[0], w.latches[1] - w.latches[0], len(moves), moves[0],
                    ",".join(work)))
    if [o[0] for o in out] != [7, 8, 9, 10, 11]:
        raise Fault(f"timed moves found for lines {[o[0] for o in out]}, 7 to 11 expected")
    return out


def window_setup(code, order, image, ports, tick_off):
    """Instructions from the instruction-rate window's start edge to its first
    pass: from the call of countInstructionWindow right after the edge's
    waitTickEdge to the pass's first instruction."""
    calls = [i for i, (_, _, t) in enumerate(order) if (called(t) or "").startswith("pc::countInstructionWindow")
             and (called(order[i - 1][2]) or "").startswith("bench::waitTickEdge")]
    if len(calls) != 1:
        raise Fault(f"{len(calls)} calls of countInstructionWindow right after a tick edge, one expected")
    window = [(a, t) for a, f, t in order if f.startswith("pc::countInstructionWindow")]
    jb = next(((a, t) for a, t in window if t.startswith("jb ") and int(t.split()[1], 16) < a), None)
    if jb is None:
        raise Fault("no backward jb in countInstructionWindow")
    head = int(jb[1].split()[1], 16)
    w = new_walk(code, image, ports, tick_off)
    at = order[calls[0]][0]
    while at != head:
        at = w.step(at)
    return w.count


def timed_path(order):
    """The lines timed-path prints."""
    tests = timed_tests(order)
    out = []
    total = 0
    for n, (first, end, _) in enumerate(tests, 1):
        base = order[first][0]
        last = order[end][0]
        body = order[first:end]

        def relative(m):
            target = int(m.group(1), 16)
            return f"+{target - base:x}" if base <= target <= last else m.group(0)

        for address, _, text in body:
            text = re.sub(r"\b([0-9a-f]+) <[^>]*>", relative, text)
            text = re.sub(r"<__block_paragraphs\+0x[0-9a-f]+>", "", text).strip()
            out.append(f"  {address - base:5x}  {text}")
        out.append(f"test {n}: {len(body)} instructions")
        total += len(body)
    out.append(f"all {len(tests)} timed tests: {total} instructions")
    return out


def walk_arguments(args):
    """(code, order, image, ports, tick_off) from LISTING IMAGE CONTROL_PORT
    CHANNEL0_PORT TICK_OFF."""
    code, order = read_listing(args[0])
    image = open(args[1], "rb").read()
    return code, order, image, (int(args[2], 0), int(args[3], 0)), int(args[4], 0)


def main():
    command, args = (sys.argv[1], sys.argv[2:]) if len(sys.argv) > 1 else ("", [])
    if (command, len(args)) not in (("timed-moves", 5), ("timed-path", 1)):
        print(__doc__)
        sys.exit(2)
    try:
        if command == "timed-path":
            print("\n".join(timed_path(read_listing(args[0])[1])))
        else:
            walk = walk_arguments(args)
            for line, before, interval, blocks, elements, work in timed_moves(*walk):
                print(f"{line} before {before} interval {interval} blocks {blocks} elements {elements} work {work}")
            print(f"14 setup {window_setup(*walk)}")
    except Fault as e:
        print(f"FAULT: {e}")
        sys.exit(1)


if __name__ == "__main__":
    main()
