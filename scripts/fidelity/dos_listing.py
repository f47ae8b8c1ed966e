"""Reads objdump's listings of the DOS programs, for the scripts that check
their code (dos_walk.py, dos_code.py, transfer_estimate.py).

Two forms are read, each one instruction a line:
  - objdump -d -M i8086 [--no-show-raw-insn] -C of KOLVEX.ELF: functions
    headed "ADDRESS <NAME>:", then "  ADDRESS:<TAB>[BYTES<TAB>]TEXT";
  - dos_disassemble (common.sh) of a span of KOLVEX.EXE: "ADDRESS<TAB>BYTES
    <TAB>TEXT", without functions.
Blanks in the text are folded to one space, so that a pattern matches
whatever objdump's alignment."""
import re

FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
OBJDUMP_LINE = re.compile(r"^\s*([0-9a-f]+):\t(.*)$")
SPAN_LINE = re.compile(r"^([0-9a-f]+)\t([0-9a-f ]*)\t(.*)$")
BYTES = re.compile(r"^(?:[0-9a-f]{2} )+\s*$")


def instructions(path):
    """(address, function, bytes, text) of each instruction in the order of
    the listing; the function is None where the listing names none, the
    bytes as objdump shows them ("66 89 c3"), empty where it shows none. In an objdump
    listing only instructions under a function's header count, and a line
    of bytes alone (the rest of a long instruction's) goes to the one
    before it."""
    out, function = [], None
    for line in open(path):
        line = line.rstrip("\n")
        m = FUNCTION.match(line)
        if m:
            function = m.group(1)
            continue
        m = OBJDUMP_LINE.match(line)
        if m:
            raw, tab, text = m.group(2).rpartition("\t")
            if not tab and BYTES.match(text):
                if out and function is not None:
                    a, f, before, t = out[-1]
                    out[-1] = (a, f, f"{before} {text.strip()}", t)
            elif function is not None:
                out.append((int(m.group(1), 16), function, raw.strip(), " ".join(text.split())))
            continue
        m = SPAN_LINE.match(line)
        if m:
            out.append((int(m.group(1), 16), None, m.group(2).strip(), " ".join(m.group(3).split())))
    return out


def read_listing(path):
    """The instructions as the walk (dos_stepper.py) steps them: {address:
    (function, text, mnemonic, operands, next address)}, and [(address,
    function, text)] in order."""
    order = [(a, f, t) for a, f, _, t in instructions(path)]
    code = {}
    for i, (a, f, t) in enumerate(order):
        mnemonic, ops = split_operands(t)
        code[a] = (f, t, mnemonic, ops, order[i + 1][0] if i + 1 < len(order) else None)
    return code, order


def split_operands(text):
    """Mnemonic (with a rep prefix kept) and operands, split at top-level commas."""
    parts = text.split(" ", 1)
    mnemonic = parts[0]
    rest = parts[1] if len(parts) > 1 else ""
    if mnemonic == "rep":
        sub = rest.split(" ", 1)
        mnemonic = "rep " + sub[0]
        rest = sub[1] if len(sub) > 1 else ""
    rest = re.sub(r"\s*<[^>]*>", "", rest)
    ops, depth, cur = [], 0, ""
    for ch in rest:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if ch == "," and depth == 0:
            ops.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        ops.append(cur.strip())
    return mnemonic, ops


def called(text):
    """The function a call names, or None."""
    m = re.match(r"^calll [0-9a-f]+ <([^>]*)>$", text)
    return m.group(1) if m else None
