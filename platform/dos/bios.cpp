// BIOS services (INT 10h, 11h, 15h) and the PC's ports. Some video BIOSes
// do not keep BP, SI and DI across INT 10h, so those are saved or declared
// lost around every video call.
#include "platform/pc.h"

namespace pc {

namespace {

// AX, BX, CX, DX in; AX, CX, DX out.
struct VideoRegs {
    uint16_t ax, bx, cx, dx;
};

VideoRegs video(VideoRegs r) {
    asm volatile(
        "pushl %%ebp\n\t"
        "int $0x10\n\t"
        "popl %%ebp"
        : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
        :
        : "esi", "edi", "memory", "cc");
    return r;
}

}  // namespace

void biosSetMode(uint8_t al) { video({al, 0, 0, 0}); }

void biosSetCursorShape(uint8_t start, uint8_t end) {
    video({0x0100, 0, static_cast<uint16_t>(start << 8 | end), 0});
}

void biosSetCursor(CellPos pos) {
    video({0x0200, 0, 0, static_cast<uint16_t>(pos.row << 8 | pos.col)});
}

CellPos biosGetCursor() {
    const VideoRegs r = video({0x0300, 0, 0, 0});
    return CellPos{static_cast<uint8_t>(r.dx >> 8), static_cast<uint8_t>(r.dx)};
}

uint8_t biosGetMode() { return static_cast<uint8_t>(video({0x0F00, 0, 0, 0}).ax); }

uint16_t biosEquipment() {
    uint16_t ax;
    asm volatile("int $0x11" : "=a"(ax) : : "memory", "cc");
    return ax;
}

void biosWait(uint16_t high, uint16_t low) {
    uint16_t ax = 0x8600;
    asm volatile("int $0x15" : "+a"(ax) : "c"(high), "d"(low) : "memory", "cc");
}

// The handler is not ours: it may answer with carry and AH = 86h (no such
// function), and nothing it leaves in the registers is used.
void errorReportHook(uint8_t level, const char* programName, const char* fileName) {
    uint16_t ax = static_cast<uint16_t>(0xFF00 | level);
    uint16_t bx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(programName));
    uint16_t di = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(fileName));
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%es\n\t"
        "pushw %%ds\n\t"
        "popw %%es\n\t"
        "int $0x15\n\t"
        "popw %%es\n\t"
        "popl %%ebp"
        : "+a"(ax), "+b"(bx), "+D"(di)
        :
        : "ecx", "edx", "esi", "memory", "cc");
}

uint8_t portIn(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

void portOut(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

}  // namespace pc
