"""The x86 stepper of dos_walk.py: one path through the real-mode code of
the DOS Kolvex, instruction by instruction, on the values it can know.

The walk knows every value the path depends on: constants, the stack, the
image's data. Where the machine would give a value the walk cannot know it
stands in for the case the figures describe: TickCount the same in the two
reads around a latch (no tick edge inside a clock reading), channel 0 read
in the middle of a tick (outside the edge zone), and the run's clock the
timer chip (the byte the clock test compares with 1, set by the caller). A
branch on anything else unknown, or an instruction it does not know, fails
with the address. A rep string instruction counts one instruction per
element, as on a machine that moves one element an instruction."""
import re

MASK = {8: 0xFF, 16: 0xFFFF, 32: 0xFFFFFFFF}
REG32 = ["eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"]
REG16 = {r[1:]: r for r in REG32}
REG8 = {"al": ("eax", 0), "cl": ("ecx", 0), "dl": ("edx", 0), "bl": ("ebx", 0),
        "ah": ("eax", 8), "ch": ("ecx", 8), "dh": ("edx", 8), "bh": ("ebx", 8)}
SEGMENTS = {"es", "cs", "ss", "ds", "fs", "gs"}
# Register name: (the register it is part of, its lowest bit, its size).
REGISTERS = {r: (r, 0, 32) for r in REG32}
REGISTERS.update({r: (full, 0, 16) for r, full in REG16.items()})
REGISTERS.update({r: (full, shift, 8) for r, (full, shift) in REG8.items()})
REGISTERS.update({s: (s, 0, 16) for s in SEGMENTS})
UNKNOWN = (0, 0)
STACK_TOP = 0xF000
# TickCount as the walk reads it, and channel 0's latched count: the middle
# of a tick, counting down from 65536.
TICK_STAND_IN = 1000
LATCHED_STAND_IN = 0x8000
OTHER_PORT_STAND_IN = 0x30


class Fault(Exception):
    pass


def to_bytes(value, size):
    return [None] * (size // 8) if value is None else [(value >> (8 * i)) & 0xFF for i in range(size // 8)]


def from_bytes(data):
    if any(b is None for b in data):
        return None
    return sum(b << (8 * i) for i, b in enumerate(data))


class Walk:
    """One path through the code, instruction by instruction: `code` as
    dos_listing.read_listing gives it, `image` KOLVEX.EXE's bytes (loaded at
    100h), `ports` the timer's control port and channel 0's, `tick_off`
    TickCount's offset in the BIOS data area (reached through FS)."""

    def __init__(self, code, image, ports, tick_off):
        self.code = code
        self.image = image
        self.control_port, self.channel0_port = ports
        self.tick_off = tick_off
        self.regs = {r: UNKNOWN for r in REG32}
        self.regs["esp"] = (STACK_TOP, MASK[32])
        self.segs = {s: None for s in SEGMENTS}
        self.mem = {}
        self.flags = None
        self.count = 0
        self.latches = []
        self.reps = []
        self.channel0_reads = 0
        self.constant_bytes = {}
        self.leaves = {}
        self.leaf_cache = {}

    # ---- values ----------------------------------------------------------------
    # A register is its 32-bit value and the bits of it the walk knows, so
    # that a byte loaded into AL is known whatever the rest of EAX holds.
    def reg(self, name):
        size = REGISTERS[name][2]
        return from_bytes(self.reg_bytes(name)), size

    def set_reg(self, name, value):
        self.set_reg_bytes(name, to_bytes(value, REGISTERS[name][2]))

    def address(self, op):
        """(segment override or None, linear offset or None) of a memory operand."""
        seg = None
        m = re.match(r"^%(\w\w):(.*)$", op)
        if m:
            seg, op = m.group(1), m.group(2)
        m = re.match(r"^(-?0x[0-9a-f]+|-?[0-9]+)?(?:\((%\w+)?(?:,(%\w+)(?:,([1248]))?)?\))?$", op)
        if not m or (m.group(1) is None and m.group(2) is None):
            raise Fault(f"memory operand {op}")
        disp = int(m.group(1), 0) if m.group(1) else 0
        total = disp
        for r, scale in ((m.group(2), 1), (m.group(3), int(m.group(4) or 1))):
            if r:
                v, _ = self.reg(r[1:])
                if v is None:
                    return seg, None
                total += v * scale
        # A displacement alone is a 16-bit offset in DS.
        if m.group(2) is None:
            total &= 0xFFFF
        return seg, total & MASK[32]

    # Values move as bytes, each a number or None (not known), so that a
    # byte the walk knows stays known through moves, pushes and pops.
    def load(self, seg, at, size):
        if seg == "fs":
            if at != self.tick_off or size != 32:
                raise Fault(f"a read through FS at {at:#x}: only TickCount is known")
            return to_bytes(TICK_STAND_IN, size)
        if at is None:
            return [None] * (size // 8)
        out = []
        for a in range(at, at + size // 8):
            if a in self.mem:
                out.append(self.mem[a])
            elif a in self.constant_bytes:
                out.append(self.constant_bytes[a])
            elif 0x100 <= a < 0x100 + len(self.image):
                out.append(self.image[a - 0x100])
            else:
                out.append(None)
        return out

    def store(self, seg, at, data):
        if seg in ("es", "fs", "gs") or at is None:
            return  # far memory, or an address not known: nothing the path reads back
        for i, b in enumerate(data):
            self.mem[at + i] = b

    def reg_bytes(self, name):
        full, shift, size = REGISTERS[name]
        if full in SEGMENTS:
            return to_bytes(self.segs[full], 16)
        value, known = self.regs[full]
        return [(value >> (shift + 8 * i)) & 0xFF if (known >> (shift + 8 * i)) & 0xFF == 0xFF else None
                for i in range(size // 8)]

    def set_reg_bytes(self, name, data):
        full, shift, size = REGISTERS[name]
        if full in SEGMENTS:
            self.segs[full] = from_bytes(data)
            return
        value, known = (0, 0) if size == 32 else self.regs[full]
        for i, b in enumerate(data):
            bits = 0xFF << (shift + 8 * i)
            value &= ~bits
            known &= ~bits
            if b is not None:
                value |= b << (shift + 8 * i)
                known |= bits
        self.regs[full] = (value, known)

    def operand_size(self, mnemonic, ops):
        for op in ops:
            if op.startswith("%") and ":" not in op:
                return REGISTERS[op[1:]][2]
        return {"b": 8, "w": 16, "l": 32}.get(mnemonic[-1], 32)

    def get_bytes(self, op, size):
        if op.startswith("$"):
            return to_bytes(int(op[1:], 0), size)
        if op.startswith("%") and ":" not in op:
            return self.reg_bytes(op[1:])
        seg, at = self.address(op)
        return self.load(seg, at, size)

    def put_bytes(self, op, data):
        if op.startswith("%") and ":" not in op:
            self.set_reg_bytes(op[1:], data)
        else:
            seg, at = self.address(op)
            self.store(seg, at, data)

    def get(self, op, size):
        return from_bytes(self.get_bytes(op, size))

    def put(self, op, size, value):
        self.put_bytes(op, to_bytes(value, size))

    def push_bytes(self, data):
        esp = self.reg("esp")[0] - len(data)
        self.set_reg("esp", esp)
        self.store(None, esp, data)

    def push(self, value, size):
        self.push_bytes(to_bytes(value, size))

    def pop_bytes(self, size):
        esp = self.reg("esp")[0]
        data = self.load(None, esp, size)
        self.set_reg("esp", esp + size // 8)
        return data

    # ---- flags and branches ------------------------------------------------------
    def set_flags(self, result, size, carry):
        """ZF and CF as the instruction left them, each None when the walk does
        not know it."""
        self.flags = (None if result is None else (result & MASK[size]) == 0, carry)

    def carry(self):
        return self.flags[1] if self.flags else None

    def condition(self, mnemonic, at):
        zf, cf = self.flags if self.flags else (None, None)
        needs = {"je": "z", "jz": "z", "jne": "z", "jnz": "z", "ja": "zc", "jae": "c", "jnb": "c",
                 "jb": "c", "jc": "c", "jbe": "zc"}
        if mnemonic not in needs:
            raise Fault(f"{at:x}: {mnemonic}")
        if ("z" in needs[mnemonic] and zf is None) or ("c" in needs[mnemonic] and cf is None):
            raise Fault(f"{at:x}: the branch depends on a value the walk does not know")
        return {"je": zf, "jz": zf, "jne": not zf, "jnz": not zf, "ja": not cf and not zf,
                "jae": not cf, "jnb": not cf, "jb": cf, "jc": cf, "jbe": cf or zf}[mnemonic]

    # ---- one instruction -----------------------------------------------------------
    def step(self, at):
        """Executes the instruction at at; returns the next one's address."""
        if at not in self.code:
            raise Fault(f"{'an unknown address' if at is None else f'{at:x}'}: no instruction there")
        function, text, mnemonic, ops, nxt = self.code[at]
        self.count += 1
        base = mnemonic[:-1] if mnemonic[-1] in "bwl" and mnemonic[:-1] in (
            "mov", "cmp", "push", "pop", "add", "sub", "and", "or", "xor", "test", "inc", "dec") else mnemonic
        if base == "mov":
            size = self.operand_size(mnemonic, ops)
            self.put_bytes(ops[1], self.get_bytes(ops[0], size))
        elif mnemonic in ("movzbl", "movzwl"):
            data = self.get_bytes(ops[0], 8 if mnemonic == "movzbl" else 16)
            self.put_bytes(ops[1], data + [0] * (4 - len(data)))
        elif mnemonic == "lea":
            self.put(ops[1], 32, self.address(ops[0])[1])
        elif base == "push":
            self.push_bytes(self.get_bytes(ops[0], self.operand_size(mnemonic, ops)))
        elif base == "pop":
            self.put_bytes(ops[0], self.pop_bytes(self.operand_size(mnemonic, ops)))
        elif base in ("add", "sub", "and", "or", "xor", "cmp", "test"):
            size = self.operand_size(mnemonic, ops)
            src = self.get(ops[0], size)
            dst = self.get(ops[1], size)
            if base == "xor" and ops[0] == ops[1]:
                src = dst = 0  # xor of a register with itself: 0 whatever it held
            result = carry = None
            if src is not None and dst is not None:
                result = {"add": dst + src, "sub": dst - src, "cmp": dst - src, "and": dst & src,
                          "or": dst | src, "xor": dst ^ src, "test": dst & src}[base] & MASK[size]
                carry = dst + src > MASK[size] if base == "add" else dst < src if base in ("sub", "cmp") else False
            self.set_flags(result, size, carry)
            if base not in ("cmp", "test"):
                self.put(ops[1], size, result)
        elif base in ("inc", "dec", "neg"):
            size = self.operand_size(mnemonic, ops)
            v = self.get(ops[0], size)
            result = None if v is None else {"inc": v + 1, "dec": v - 1, "neg": -v}[base] & MASK[size]
            # inc and dec leave CF as it was.
            self.set_flags(result, size, (v != 0 if v is not None else None) if base == "neg" else self.carry())
            self.put(ops[0], size, result)
        elif mnemonic in ("shl", "shr"):
            size = self.operand_size(mnemonic, ops)
            n = self.get(ops[0], 8)
            v = self.get(ops[1], size)
            result = None if v is None or n is None else ((v << n) if mnemonic == "shl" else (v >> n)) & MASK[size]
            self.set_flags(result, size, False)
            self.put(ops[1], size, result)
        elif mnemonic == "div":
            size = self.operand_size(mnemonic, ops)
            d = self.get(ops[0], size)
            lo, hi = {8: ("ax", None), 16: ("ax", "dx"), 32: ("eax", "edx")}[size]
            if size == 8:
                n = self.reg("ax")[0]
            else:
                a, b = self.reg(lo)[0], self.reg(hi)[0]
                n = None if a is None or b is None else (b << size) | a
            if n is None or d is None or d == 0:
                raise Fault(f"{at:x}: a division the walk cannot do")
            q, r = divmod(n, d)
            if size == 8:
                self.set_reg("al", q)
                self.set_reg("ah", r)
            else:
                self.set_reg(lo, q)
                self.set_reg(hi, r)
        elif mnemonic == "in":
            port = self.get(ops[0], 16) if ops[0].startswith("$") else self.reg("dx")[0]
            if port == self.channel0_port:
                value = (LATCHED_STAND_IN >> (8 * (self.channel0_reads % 2))) & 0xFF
                self.channel0_reads += 1
            else:
                value = OTHER_PORT_STAND_IN
            self.set_reg(ops[1][1:], value)
        elif mnemonic == "out":
            port = self.get(ops[1], 16) if ops[1].startswith("$") else self.reg("dx")[0]
            if port == self.control_port and self.reg("al")[0] == 0:
                self.latches.append(self.count)
                self.channel0_reads = 0
        elif mnemonic.startswith("rep "):
            n = self.reg("ecx" if "(%esi)" in text or "(%edi)" in text else "cx")[0]
            if n is None:
                raise Fault(f"{at:x}: a rep count the walk does not know")
            self.count += n - 1  # one instruction per element
            self.reps.append((mnemonic, n))
            self.set_reg("ecx" if "(%esi)" in text else "cx", 0)
            for r in ("esi", "edi"):
                self.set_reg(r, None)
        elif mnemonic == "jmp":
            return self.target(ops[0])
        elif re.match(r"^j[a-z]+$", mnemonic):
            return self.target(ops[0]) if self.condition(mnemonic, at) else nxt
        elif mnemonic == "calll":
            target = self.target(ops[0])
            cached = self.leaf_call(target, nxt)
            if cached is not None:
                return cached
            self.push(nxt, 32)
            return target
        elif mnemonic == "retl":
            return from_bytes(self.pop_bytes(32))
        else:
            raise Fault(f"{at:x}: the walk does not know '{text}'")
        return nxt

    def target(self, op):
        return int(op.split()[0], 16)

    def leaf_call(self, target, back):
        """A function that calls nothing and reaches memory only in the frame it
        pushes does the same for the same registers: such a call is walked
        once for each set of the registers it reads first (countDown's
        65536 steps once a click, not three times a test)."""
        if not self.is_leaf(target):
            return None
        for reads, (count, writes) in self.leaf_cache.get(target, []):
            if all(self.regs[r] == v for r, v in reads):
                self.count += count
                self.regs.update(writes)
                return back
        # Walk it once, noting the registers it reads before it writes them.
        sub = Walk.__new__(Walk)
        sub.__dict__.update(self.__dict__)
        sub.regs = TrackedRegs(self.regs)
        sub.mem = dict(self.mem)
        sub.count = 0
        sub.latches = []
        sub.reps = []
        sub.push(0, 32)  # the return address, as far as the callee can tell
        at = target
        depth_esp = sub.reg("esp")[0]
        while True:
            at = sub.step(at)
            if sub.reg("esp")[0] > depth_esp:
                break
        writes = {r: sub.regs[r] for r in sub.regs.written if r != "esp"}
        reads = tuple((r, self.regs[r]) for r in sub.regs.read_first if r != "esp")
        self.leaf_cache.setdefault(target, []).append((reads, (sub.count, writes)))
        self.count += sub.count
        self.regs.update(writes)
        self.reps += sub.reps
        return back

    def is_leaf(self, target):
        known = self.leaves.get(target)
        if known is not None:
            return known
        body = [(c[2], c[3]) for c in self.code.values() if c[0] == self.code[target][0]]
        frame = sum(self.operand_size(m, ops) // 8 for m, ops in body if m in ("push", "pushl", "pushw"))
        leaf = True
        for mnemonic, ops in body:
            if mnemonic in ("calll", "in", "out", "int", "lcall") or mnemonic.startswith("rep"):
                leaf = False
            for op in ops:
                if op[1:] in SEGMENTS:
                    leaf = False  # a segment register: the cached call keeps the general ones only
                if op.startswith(("$", "%")) and ":" not in op or re.match(r"^[0-9a-f]+$", op):
                    continue  # an immediate, a register or a branch target
                m = re.match(r"^(0x[0-9a-f]+)?\(%esp\)$", op)
                if not m or int(m.group(1) or "0", 16) >= frame:
                    leaf = False
        self.leaves[target] = leaf
        return leaf


class TrackedRegs(dict):
    """Registers that note which were read before being written."""

    def __init__(self, regs):
        super().__init__(regs)
        self.read_first = set()
        self.written = set()

    def __getitem__(self, name):
        if name not in self.written:
            self.read_first.add(name)
        return super().__getitem__(name)

    def __setitem__(self, name, value):
        self.written.add(name)
        super().__setitem__(name, value)


def new_walk(code, image, ports, tick_off, shared=None):
    """A walk; walks given the same shared dict share what they learnt of
    the leaf functions."""
    w = Walk(code, image, ports, tick_off)
    if shared is None:
        return w
    w.leaves = shared.setdefault("leaves", {})
    w.leaf_cache = shared.setdefault("calls", {})
    return w
