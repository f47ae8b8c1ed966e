// The instruction-rate window in real-mode code. Each pass is exactly these
// 25 instructions, 18 of them steps of the LOOP countdown:
//
//      add  ax, 25          count, low word        1
//      adc  dx, 0           count, high word       2
//      mov  cx, 18                                 3
//   l: loop l               18 steps               4-21
//      mov  ebx, fs:[6Ch]   TickCount, one load    22
//      sub  ebx, esi        ticks since the start  23
//      cmp  ebx, 16                                24
//      jb   pass                                   25
//
// Leaving the pass costs nothing inside it. At midnight the BIOS restarts
// TickCount at 0, so "ticks since the start" turns huge (above a day's
// ticks); the start is then moved back by a day and the passes go on, so the
// window still closes 16 ticks after it opened. ECX is cleared first, so the
// countdown runs 18 steps whether LOOP counts in CX or ECX.
#include "platform/pc.h"

namespace pc {

// Out of line, so that the image's disassembly shows the pass where the map
// says.
[[gnu::noipa]] InstructionCount countInstructionWindow(uint32_t startTick) {
    uint32_t low = 0, high = 0, start = startTick;
    asm volatile(
        "movw %w[bda], %%fs\n\t"
        "xorl %%ecx, %%ecx\n"
        ".Lkolvex_pass%=:\n\t"
        "addw $25, %%ax\n\t"
        "adcw $0, %%dx\n\t"
        "movw $18, %%cx\n"
        ".Lkolvex_countdown%=:\n\t"
        "loop .Lkolvex_countdown%=\n\t"
        "movl %%fs:%c[tick], %%ebx\n\t"
        "subl %%esi, %%ebx\n\t"
        "cmpl $16, %%ebx\n\t"
        "jb .Lkolvex_pass%=\n\t"
        // Outside the pass: a jump back across midnight.
        "cmpl %[day], %%ebx\n\t"
        "jb .Lkolvex_done%=\n\t"
        "subl %[day], %%esi\n\t"
        "jmp .Lkolvex_pass%=\n"
        ".Lkolvex_done%=:"
        : "+a"(low), "+d"(high), "+S"(start)
        : [bda] "r"(BiosDataSeg), [tick] "i"(TickCountOff), [day] "i"(TicksPerDay)
        : "ebx", "ecx", "memory", "cc");
    return (high << 16) | low;
}

}  // namespace pc
