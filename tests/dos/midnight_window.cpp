// MIDNIGHT.EXE, a DOS test program: the instruction-rate window of the DOS
// binding opened just before midnight. A PC BIOS restarts TickCount at 0 when
// it reaches a day's ticks; DOSBox 0.74-3 lets it run on, so this program
// puts a timer handler in front of the BIOS's (INT 08h) that restarts it as a
// BIOS does, and takes it out again before it ends. It sets TickCount a few
// ticks short of a day (INT 1Ah function 01h), opens the window at a tick
// edge and writes
// what it saw to WINDOW.DAT, four 32-bit words: the tick at the start edge,
// the tick after the window closed, the instruction count and that count
// mod 25. The test checks that the window closed 16 ticks after it opened
// although TickCount restarted at 0 inside it.
#include "platform/pc.h"

// The byte of the BIOS data area a BIOS sets when it restarts TickCount; no
// other program here touches it.
constexpr uint16_t MidnightFlagOff = 0x0070;

// The timer handler: the BIOS's own first, then the midnight restart. It is
// written inside a function that nothing calls, so that the data area's
// names reach it as operands; the linker keeps its section, which
// swapTimerHandler refers to.
extern "C" char midnightTimer[];
extern "C" uint16_t biosTimer[2];  // offset, segment
[[gnu::used]] static void emitMidnightTimer() {
    asm(R"(
    .pushsection .text.midnight_timer, "ax"
    .code16
    .globl midnightTimer
midnightTimer:
    pushfw
    lcallw  *%%cs:biosTimer
    pushw   %%ds
    pushw   %%ax
    movw    %[bda], %%ax
    movw    %%ax, %%ds
    cmpl    %[day], %c[tick]
    jb      1f
    movl    $0, %c[tick]
    incb    %c[flag]
1:  popw    %%ax
    popw    %%ds
    iretw
    .code16gcc
    .popsection
    .pushsection .data.midnight_timer, "aw"
    .globl biosTimer
biosTimer:
    .word 0, 0
    .popsection
)"
        :
        : [bda] "i"(pc::BiosDataSeg), [tick] "i"(pc::TickCountOff), [day] "i"(pc::TicksPerDay),
          [flag] "i"(MidnightFlagOff));
}

namespace {

constexpr uint32_t TicksBeforeMidnight = 6;

void swapTimerHandler(bool install) {
    if (install) {
        uint16_t ax = 0x3508, es, bx;  // get the INT 08h vector
        asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
                     : "+a"(ax), "=r"(es), "=b"(bx) : : "memory", "cc");
        biosTimer[0] = bx;
        biosTimer[1] = es;
    }
    // Set the vector (DS:DX): to the handler here, or back to the BIOS's.
    const uint16_t seg = install ? 0 : biosTimer[1];
    const uint16_t off = install ? static_cast<uint16_t>(reinterpret_cast<uintptr_t>(midnightTimer))
                                 : biosTimer[0];
    uint16_t ax = 0x2508;
    asm volatile(
        "pushw %%ds\n\t"
        "testw %w2, %w2\n\t"
        "jz 1f\n\t"
        "movw %w2, %%ds\n"
        "1:\tint $0x21\n\t"
        "popw %%ds"
        : "+a"(ax)
        : "d"(off), "r"(seg)
        : "memory", "cc");
}

void setTickCount(uint32_t ticks) {
    uint16_t ax = 0x0100;
    asm volatile("int $0x1a"
                 : "+a"(ax)
                 : "c"(static_cast<uint16_t>(ticks >> 16)), "d"(static_cast<uint16_t>(ticks))
                 : "memory", "cc");
}

uint32_t waitEdge() {
    const uint32_t first = pc::readTickCount();
    uint32_t now;
    do {
        now = pc::readTickCount();
    } while (now == first);
    return now;
}

constexpr char FileName[] = "WINDOW.DAT";

}  // namespace

extern "C" [[noreturn]] void dosMain() {
    swapTimerHandler(true);
    setTickCount(pc::TicksPerDay - TicksBeforeMidnight);
    const uint32_t start = waitEdge();
    const uint32_t count = pc::countInstructionWindow(start);
    const uint32_t end = pc::readTickCount();
    swapTimerHandler(false);
    const uint32_t words[4] = {start, end, count, count % 25};
    const pc::DosResult created = pc::dosCreate(FileName, 0);
    if (created.carry) pc::dosExit(created.errorCode());
    const pc::DosResult written = pc::dosWrite(created.ax, words, sizeof words);
    if (written.carry) pc::dosExit(written.errorCode());
    pc::dosClose(created.ax);
    pc::dosExit(0);
}
