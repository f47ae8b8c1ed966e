# A gdb script (gdb -batch -x irq0_cost.py, attached to QEMU's gdb stub):
# the instructions the machine runs for one timer tick, IRQ 0, from the
# first instruction of the handler INT 8 points to until the interrupted
# code runs again, stepped one instruction at a time (QEMU's stub steps with
# interrupts held off, so no other interrupt comes between). A rep string
# instruction steps once per element and once more when its count is out,
# as QEMU runs it under -icount.
#
# Lets the first SKIP ticks go by (after a floppy read the BIOS counts the
# motor's time out in its handler for about two seconds), then prints
# "IRQ0 N ports P" for each of the next SAMPLES ticks: N its instructions, P
# how many of them were port instructions (IN, OUT, INS, OUTS).
# SKIP and SAMPLES come from gdb's convenience variables $skip and $samples
# (gdb -ex 'set $skip = 40'), 40 and 3 unless set.
import gdb

LIMIT = 100000  # a handler that never returns to the interrupted code


def value(name, default):
    v = gdb.convenience_variable(name)
    return default if v is None else int(v)


def reg(name):
    return int(gdb.parse_and_eval("$" + name))


def word(data, at):
    return data[at] | data[at + 1] << 8


PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3}
PORT_OPCODES = {0x6C, 0x6D, 0x6E, 0x6F, 0xE4, 0xE5, 0xE6, 0xE7, 0xEC, 0xED, 0xEE, 0xEF}


def at_port_instruction(inferior):
    """Whether the instruction at CS:IP reads or writes a port."""
    code = bytes(inferior.read_memory(reg("cs") * 16 + (reg("eip") & 0xFFFF), 8))
    i = 0
    while i < len(code) - 1 and code[i] in PREFIXES:
        i += 1
    return code[i] in PORT_OPCODES


gdb.execute("set architecture i8086", to_string=True)
gdb.execute("set pagination off")
inferior = gdb.selected_inferior()
vector = bytes(inferior.read_memory(8 * 4, 4))
entry = word(vector, 2) * 16 + word(vector, 0)
print("IRQ0 handler at %04x:%04x" % (word(vector, 2), word(vector, 0)))
gdb.execute("break *0x%x" % entry, to_string=True)
skip, samples = value("skip", 40), value("samples", 3)
if skip > 0:
    gdb.execute("ignore 1 %d" % skip, to_string=True)
for _ in range(samples):
    gdb.execute("continue", to_string=True)
    # The interrupt pushed FLAGS, CS and IP: the handler is over when that
    # CS:IP runs with the stack back where it was before the push.
    frame = bytes(inferior.read_memory(reg("ss") * 16 + (reg("sp") & 0xFFFF), 6))
    back_ip, back_cs = word(frame, 0), word(frame, 2)
    back_sp = (reg("sp") + 6) & 0xFFFF
    gdb.execute("disable 1", to_string=True)
    steps = ports = 0
    while steps < LIMIT:
        ports += at_port_instruction(inferior)
        gdb.execute("stepi", to_string=True)
        steps += 1
        if reg("cs") == back_cs and reg("eip") & 0xFFFF == back_ip and reg("sp") & 0xFFFF == back_sp:
            break
    gdb.execute("enable 1", to_string=True)
    if steps < LIMIT:
        print("IRQ0 %d ports %d" % (steps, ports))
    else:
        print("IRQ0 none: the handler ran past %d instructions" % LIMIT)
gdb.execute("delete", to_string=True)
gdb.execute("detach", to_string=True)
