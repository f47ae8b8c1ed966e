// The instruction-rate window on the virtual PC.
//
// With a running tick source (a timer thread or the host clock) the passes
// are real x86-64 instructions, 25 per pass, that read the tick word at 40:6Ch
// with one plain load, as the pass does on a PC. Scripted ticks move only when
// the program reads them through the platform, so there one pass is modelled
// as one counted read: the count then says how many passes the script let
// through, which is what a test of the figures needs.
#include "platform/pc.h"
#include "platform/virtual/virtual_pc.h"

namespace pc {

namespace {

uint32_t ticksSince(uint32_t start, uint32_t now) {
    return now < start ? now + TicksPerDay - start : now - start;
}

#if defined(__x86_64__)
// Passes until the tick word has moved 16 past start (32-bit unsigned
// difference). Each pass is exactly 25 instructions: the 64-bit count in two
// halves (add, adc), the 18-step LOOP countdown (mov and 18 loop steps), and
// the tick test (load, sub, cmp, jb).
// Kept out of line so that scripts/instruction_pass.sh finds it in any build.
__attribute__((noinline)) uint64_t runPasses(const uint32_t* tick, uint32_t start, uint64_t count) {
    uint32_t low = static_cast<uint32_t>(count);
    uint32_t high = static_cast<uint32_t>(count >> 32);
    asm volatile(
        "1:\n\t"
        "addl $25, %[low]\n\t"
        "adcl $0, %[high]\n\t"
        "movl $18, %%ecx\n\t"
        "2:\n\t"
        "loop 2b\n\t"
        "movl (%[tick]), %%edx\n\t"
        "subl %[start], %%edx\n\t"
        "cmpl $16, %%edx\n\t"
        "jb 1b\n\t"
        : [low] "+r"(low), [high] "+r"(high)
        : [tick] "r"(tick), [start] "r"(start)
        : "rcx", "rdx", "cc", "memory");
    return (static_cast<uint64_t>(high) << 32) | low;
}
#else
#error "the instruction-rate pass is written for x86-64 hosts"
#endif

}  // namespace

InstructionCount countInstructionWindow(uint32_t startTick) {
    vpc::VirtualPc& pc = *vpc::current();
    if (pc.config().ticks.mode == vpc::TickSource::Mode::Scripted) {
        InstructionCount count = 0;
        do {
            count += 25;
        } while (ticksSince(startTick, readTickCount()) < 16);
        return count;
    }

    const uint32_t* tick = pc.tickWord();
    uint32_t base = startTick;
    InstructionCount count = 0;
    for (;;) {
        count = runPasses(tick, base, count);
        uint32_t now = __atomic_load_n(tick, __ATOMIC_RELAXED);
        if (ticksSince(startTick, now) >= 16) return count;
        // The pass stopped because the count restarted at midnight: measure
        // from the start as if the day had gone on, and carry on counting.
        base = startTick - TicksPerDay;
    }
}

}  // namespace pc
