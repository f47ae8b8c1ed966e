#!/usr/bin/env python3
"""Reads the element loops of the host's measured block moves from objdump.

    moves.py loops DISASSEMBLY [FUNCTION...]
        prints one line per loop: width, load address, store address, and
        the two instructions; exits 1 when a loop is not one load and one
        store of the same width, or when the widths are not 8, 16 and 32
        once each
    moves.py count CALLGRIND_DUMP ADDRESS...
        prints how often each instruction address ran in one callgrind dump

DISASSEMBLY is `objdump -d --no-show-raw-insn -C` output (AT&T syntax).
Only the named functions are read (all when none are named), by their
names without parameters: pc::moveNearToFar, (anonymous namespace)::move8."""
import os
import re
import sys

REG_WIDTH = {}
for w, names in ((8, "al bl cl dl sil dil r8b r9b r10b r11b r12b r13b r14b r15b"),
                 (16, "ax bx cx dx si di r8w r9w r10w r11w r12w r13w r14w r15w"),
                 (32, "eax ebx ecx edx esi edi r8d r9d r10d r11d r12d r13d r14d r15d"),
                 (64, "rax rbx rcx rdx rsi rdi r8 r9 r10 r11 r12 r13 r14 r15")):
    for n in names.split():
        REG_WIDTH[n] = w


def functions(path, wanted):
    funcs, name = {}, None
    for line in open(path):
        m = re.match(r"^([0-9a-f]+) <(.*)>:$", line)
        if m:
            name = m.group(2)
            anon = "(anonymous namespace)"
            base = name.replace(anon, "@").split("(")[0].replace("@", anon)
            keep = not wanted or base in wanted
            if keep:
                funcs[name] = []
            else:
                name = None
            continue
        m = re.match(r"^\s+([0-9a-f]+):\s+(.*)$", line)
        if m and name:
            funcs[name].append((int(m.group(1), 16), " ".join(m.group(2).split())))
    return funcs


def access(text):
    """(kind, width) of an instruction that reads or writes memory, else None."""
    m = re.match(r"(\S+) (.*)$", text)
    if not m:
        return None
    op, args = m.groups()
    if "(" not in args or op.startswith(("lea", "nop", "j", "call", "push", "pop")):
        return None
    # The frame's own slots (an unoptimised build keeps its counters there)
    # are not elements.
    if re.search(r"\(%[re][bs]p\)", args):
        return None
    parts = re.findall(r"[^,(]*\([^)]*\)|[^,]+", args)
    if len(parts) != 2:
        return ("other", 0)
    src, dst = parts
    if "(" in src and dst.startswith("%"):
        if op in ("movzbl", "movzbw", "movsbl", "movsbw", "movb"):
            return ("load", 8)
        if op in ("movzwl", "movswl", "movw"):
            return ("load", 16)
        if op in ("mov", "movl", "movq"):
            return ("load", REG_WIDTH.get(dst[1:], 0))
        return ("other", 0)
    if "(" in dst and src.startswith("%"):
        if op.startswith("mov"):
            return ("store", REG_WIDTH.get(src[1:], 0))
        return ("other", 0)
    return ("other", 0)


def loops(funcs):
    found = []
    for name, code in funcs.items():
        for i, (address, text) in enumerate(code):
            m = re.match(r"j\w+ ([0-9a-f]+)", text)
            if not m or text.startswith("jmp"):
                continue
            target = int(m.group(1), 16)
            if target >= address:
                continue
            body = [c for c in code if target <= c[0] <= address]
            # A branch back to an exit is no loop: a loop's body runs from
            # the target to the branch without leaving.
            if any(t.startswith(("ret", "jmp")) for _, t in body[:-1]):
                continue
            found.append((name, body))
    return found


def main_loops(path, wanted):
    funcs = functions(path, wanted)
    text = "\n".join(t for code in funcs.values() for _, t in code)
    ok = True
    for bad, why in ((r"%[xyz]mm\d", "vector registers"), (r"\bmovs[bwlq]?\b|\brep\b", "string moves"),
                     (r"mem(cpy|move|set)", "a library copy")):
        if re.search(bad, text):
            print(f"FAULT: the block moves use {why}")
            ok = False
    widths = []
    for name, body in loops(funcs):
        accesses = [(a, t, access(t)) for a, t in body if access(t)]
        loads = [x for x in accesses if x[2][0] == "load"]
        stores = [x for x in accesses if x[2][0] == "store"]
        others = [x for x in accesses if x[2][0] == "other"]
        if len(loads) != 1 or len(stores) != 1 or others or loads[0][2][1] != stores[0][2][1]:
            print(f"FAULT: a loop in {name} at {body[0][0]:x} is not one load and one store of one width:")
            for a, t in body:
                print(f"    {a:x}: {t}")
            ok = False
            continue
        w = loads[0][2][1]
        widths.append(w)
        print(f"{w}\t{loads[0][0]:x}\t{stores[0][0]:x}\t{loads[0][1]}\t{stores[0][1]}")
    if sorted(widths) != [8, 16, 32]:
        print(f"FAULT: element loops of widths {sorted(widths)}, one each of 8, 16 and 32 expected")
        ok = False
    return 0 if ok else 1


def main_count(path, addresses):
    want = {int(a, 16): 0 for a in addresses}
    skip = False
    # Addresses are the probe's own: the same numbers in another object (the
    # dynamic loader, the C library) are other instructions.
    in_probe = False
    for line in open(path):
        if line.startswith("ob="):
            in_probe = os.path.basename(line[3:].strip()) == "fidelity_probe"
            continue
        if not in_probe:
            continue
        if line.startswith("calls="):
            skip = True  # the next line is the inclusive cost of a call
            continue
        m = re.match(r"0x([0-9a-f]+) \d+ (\d+)$", line.strip())
        if m:
            a = int(m.group(1), 16)
            if not skip and a in want:
                want[a] += int(m.group(2))
            skip = False
    print(" ".join(str(want[int(a, 16)]) for a in addresses))
    return 0


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "loops":
        sys.exit(main_loops(sys.argv[2], sys.argv[3:]))
    if len(sys.argv) >= 4 and sys.argv[1] == "count":
        sys.exit(main_count(sys.argv[2], sys.argv[3:]))
    print(__doc__)
    sys.exit(2)
