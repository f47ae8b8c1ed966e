// Memory outside the program: the BIOS data area, the ROM, text memory and
// the video window, reached through FS (which compiled code never uses) or
// through ES and DS for string moves, both put back at once because compiled
// code assumes ES = DS = the program's segment. Offsets are passed
// zero-extended, so string instructions behave alike with 16- or 32-bit
// addressing.
#include "platform/pc.h"

#include "platform/dos/pages.h"

extern "C" char __block_paragraphs[];  // from the linker script

namespace pc {

namespace {

inline uint32_t near(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

uint16_t dataSegment() {
    uint16_t ds;
    asm("movw %%ds, %0" : "=r"(ds));
    return ds;
}

}  // namespace

uint8_t peek8(uint16_t seg, uint16_t off) {
    uint8_t v;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0" : "=q"(v) : "r"(seg), "r"(uint32_t{off}) : "memory");
    return v;
}

uint16_t peek16(uint16_t seg, uint16_t off) {
    uint16_t v;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0" : "=r"(v) : "r"(seg), "r"(uint32_t{off}) : "memory");
    return v;
}

uint32_t peek32(uint16_t seg, uint16_t off) {
    uint32_t v;
    asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%k2), %0" : "=r"(v) : "r"(seg), "r"(uint32_t{off}) : "memory");
    return v;
}

void poke8(uint16_t seg, uint16_t off, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%k1)" : : "r"(seg), "r"(uint32_t{off}), "q"(value) : "memory");
}

void poke16(uint16_t seg, uint16_t off, uint16_t value) {
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%k1)" : : "r"(seg), "r"(uint32_t{off}), "r"(value) : "memory");
}

void poke32(uint16_t seg, uint16_t off, uint32_t value) {
    asm volatile("movw %w0, %%fs\n\tmovl %2, %%fs:(%k1)" : : "r"(seg), "r"(uint32_t{off}), "r"(value) : "memory");
}

// One 32-bit load, so that no carry between the halves can be seen half done.
uint32_t readTickCount() {
    uint32_t ticks;
    asm volatile(
        "movw %w1, %%fs\n\t"
        "movl %%fs:%c2, %0"
        : "=r"(ticks)
        : "r"(BiosDataSeg), "i"(TickCountOff)
        : "memory");
    return ticks;
}

void copyFromFar(void* dst, uint16_t seg, uint16_t off, uint16_t bytes) {
    uint32_t si = off, di = near(dst), cx = bytes;
    asm volatile(
        "pushw %%ds\n\t"
        "movw %w3, %%ds\n\t"
        "rep movsb\n\t"
        "popw %%ds"
        : "+S"(si), "+D"(di), "+c"(cx)
        : "r"(seg)
        : "memory");
}

void copyToFar(uint16_t seg, uint16_t off, const void* src, uint16_t bytes) {
    uint32_t si = near(src), di = off, cx = bytes;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w3, %%es\n\t"
        "rep movsb\n\t"
        "popw %%es"
        : "+S"(si), "+D"(di), "+c"(cx)
        : "r"(seg)
        : "memory");
}

// The measured moves: one string instruction per element width, repeated
// count times, each element read and written once in ascending order. Kept
// out of line and unspecialized, so that the image's disassembly shows them
// whole where the map says.
[[gnu::noipa]] void moveNearToFar(Width width, const void* src, FarPtr dst, uint16_t count) {
    uint32_t si = near(src), di = dst.off, cx = count;
    switch (width) {
    case Width::Bits8:
        asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb\n\tpopw %%es"
                     : "+S"(si), "+D"(di), "+c"(cx) : "r"(dst.seg) : "memory");
        break;
    case Width::Bits16:
        asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsw\n\tpopw %%es"
                     : "+S"(si), "+D"(di), "+c"(cx) : "r"(dst.seg) : "memory");
        break;
    case Width::Bits32:
        asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsl\n\tpopw %%es"
                     : "+S"(si), "+D"(di), "+c"(cx) : "r"(dst.seg) : "memory");
        break;
    }
}

[[gnu::noipa]] void moveFarToFar(Width width, FarPtr src, FarPtr dst, uint16_t count) {
    uint32_t si = src.off, di = dst.off, cx = count;
    // Both segment values are in registers before DS changes.
    switch (width) {
    case Width::Bits8:
        asm volatile("pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%ds\n\tmovw %w4, %%es\n\t"
                     "rep movsb\n\tpopw %%es\n\tpopw %%ds"
                     : "+S"(si), "+D"(di), "+c"(cx) : "r"(src.seg), "r"(dst.seg) : "memory");
        break;
    case Width::Bits16:
        asm volatile("pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%ds\n\tmovw %w4, %%es\n\t"
                     "rep movsw\n\tpopw %%es\n\tpopw %%ds"
                     : "+S"(si), "+D"(di), "+c"(cx) : "r"(src.seg), "r"(dst.seg) : "memory");
        break;
    case Width::Bits32:
        asm volatile("pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%ds\n\tmovw %w4, %%es\n\t"
                     "rep movsl\n\tpopw %%es\n\tpopw %%ds"
                     : "+S"(si), "+D"(di), "+c"(cx) : "r"(src.seg), "r"(dst.seg) : "memory");
        break;
    }
}

void* pageStart(void* at) {
    // The low 16 bits of the linear address tell where in a page it lies.
    const uint16_t linear = static_cast<uint16_t>((dataSegment() << 4) + near(at));
    const uint16_t skip = static_cast<uint16_t>(-linear) & (PageBytes - 1);
    return static_cast<char*>(at) + skip;
}

// The first page from the segment after the program's 64 KiB one on, within
// the copy area that the start-up code zeroed.
FarPtr copyTarget() {
    const uint16_t after = static_cast<uint16_t>(dataSegment() + 0x1000);
    return FarPtr{static_cast<uint16_t>((after + PageParagraphs - 1) & ~(PageParagraphs - 1)), 0};
}

// The 64 KiB segment up to one paragraph past the stack's top at FFF0h,
// that is 1000h paragraphs, and for Kolvex the copy area's 8FFh paragraphs
// after it: the linker script works the figure out.
uint16_t programParagraphs() {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__block_paragraphs));
}

}  // namespace pc
