// DOS services, INT 21h, with the registers DOS documents. A failing call
// returns with carry set and its error code in AX. Data pointers are offsets
// in DS, the program's one segment; a 32-bit pointer of this build has its
// upper half clear, so its low word is the offset.
#include "platform/pc.h"

namespace pc {

namespace {

inline uint16_t offsetOf(const void* p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

void dosPutChar(uint8_t ch) {
    uint16_t ax = 0x0200;  // DOS leaves the character in AL
    asm volatile("int $0x21" : "+a"(ax) : "d"(uint16_t{ch}) : "memory", "cc");
}

uint8_t dosReadKey() {
    uint16_t ax = 0x0800;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return static_cast<uint8_t>(ax);
}

void dosWaitForKey() { (void)dosReadKey(); }

void dosPrint(const char* text) {
    uint16_t ax = 0x0900;
    asm volatile("int $0x21" : "+a"(ax) : "d"(offsetOf(text)) : "memory", "cc");
}

uint8_t dosCurrentDrive() {
    uint16_t ax = 0x1900;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return static_cast<uint8_t>(ax);
}

DosDate dosGetDate() {
    uint16_t ax = 0x2A00, cx, dx;
    asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=d"(dx) : : "memory", "cc");
    return DosDate{cx, static_cast<uint8_t>(dx >> 8), static_cast<uint8_t>(dx),
                   static_cast<uint8_t>(ax)};
}

DosTime dosGetTime() {
    uint16_t ax = 0x2C00, cx, dx;
    asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=d"(dx) : : "memory", "cc");
    return DosTime{static_cast<uint8_t>(cx >> 8), static_cast<uint8_t>(cx),
                   static_cast<uint8_t>(dx >> 8), static_cast<uint8_t>(dx)};
}

void dosSetVerify(uint8_t on) {
    uint16_t ax = static_cast<uint16_t>(0x2E00 | on);
    asm volatile("int $0x21" : "+a"(ax) : "d"(uint16_t{0}) : "memory", "cc");
}

FarPtr dosGetDta() {
    uint16_t ax = 0x2F00, es, bx;
    // DOS answers in ES:BX; the compiled code needs ES = DS back.
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "movw %%es, %1\n\t"
        "popw %%es"
        : "+a"(ax), "=r"(es), "=b"(bx)
        :
        : "memory", "cc");
    return FarPtr{es, bx};
}

DosVersion dosGetVersion() {
    uint16_t ax = 0x3000;
    asm volatile("int $0x21" : "+a"(ax) : : "bx", "cx", "memory", "cc");
    return DosVersion{static_cast<uint8_t>(ax), static_cast<uint8_t>(ax >> 8)};
}

DosResult dosCreate(const char* path, uint16_t attributes) {
    uint16_t ax = 0x3C00;
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(carry)
                 : "c"(attributes), "d"(offsetOf(path))
                 : "memory");
    return DosResult{carry, ax};
}

DosResult dosOpen(const char* path, uint8_t access) {
    uint16_t ax = static_cast<uint16_t>(0x3D00 | access);
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "d"(offsetOf(path)) : "memory");
    return DosResult{carry, ax};
}

DosResult dosClose(uint16_t handle) {
    uint16_t ax = 0x3E00;
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "b"(handle) : "memory");
    return DosResult{carry, ax};
}

DosResult dosRead(uint16_t handle, void* buffer, uint16_t count) {
    uint16_t ax = 0x3F00;
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(carry)
                 : "b"(handle), "c"(count), "d"(offsetOf(buffer))
                 : "memory");
    return DosResult{carry, ax};
}

DosResult dosWrite(uint16_t handle, const void* data, uint16_t count) {
    uint16_t ax = 0x4000;
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(carry)
                 : "b"(handle), "c"(count), "d"(offsetOf(data))
                 : "memory");
    return DosResult{carry, ax};
}

DosResult dosDelete(const char* path) {
    uint16_t ax = 0x4100;
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "d"(offsetOf(path)) : "memory");
    return DosResult{carry, ax};
}

DosResult dosSeek(uint16_t handle, uint8_t method, uint32_t offset) {
    uint16_t ax = static_cast<uint16_t>(0x4200 | method);
    uint16_t dx = static_cast<uint16_t>(offset);
    bool carry;
    // The new position comes back in DX:AX; callers need only the outcome.
    asm volatile("int $0x21"
                 : "+a"(ax), "+d"(dx), "=@ccc"(carry)
                 : "b"(handle), "c"(static_cast<uint16_t>(offset >> 16))
                 : "memory");
    return DosResult{carry, ax};
}

DosResult dosDeviceInfo(uint16_t handle) {
    uint16_t ax = 0x4400, dx;
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "=d"(dx), "=@ccc"(carry) : "b"(handle) : "memory");
    return DosResult{carry, carry ? ax : dx};
}

DosResult dosInputStatus(uint16_t handle) {
    uint16_t ax = 0x4406;
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(carry) : "b"(handle) : "dx", "memory");
    return DosResult{carry, ax};
}

DosResult dosResizeMemory(uint16_t segment, uint16_t paragraphs) {
    uint16_t ax = 0x4A00;
    bool carry;
    // ES names the block; BX comes back as the largest size on failure.
    asm volatile(
        "pushw %%es\n\t"
        "movw %w3, %%es\n\t"
        "int $0x21\n\t"
        "popw %%es"
        : "+a"(ax), "+b"(paragraphs), "=@ccc"(carry)
        : "r"(segment)
        : "memory");
    return DosResult{carry, ax};
}

void dosExit(uint8_t level) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | level)) : "memory");
    __builtin_unreachable();
}

uint16_t dosGetPsp() {
    uint16_t ax = 0x6200, bx;
    asm volatile("int $0x21" : "+a"(ax), "=b"(bx) : : "memory", "cc");
    return bx;
}

}  // namespace pc

namespace pc {

// DOS put the environment's segment into the PSP when it loaded the program.
uint16_t dosEnvironmentSegment() { return peek16(dosGetPsp(), 0x2C); }

}  // namespace pc
