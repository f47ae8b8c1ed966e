// The measured block moves. Each element is read once and written once with
// an access of its own width, in ascending order: the element pointers are
// volatile, and this file is built with -fno-tree-vectorize -fno-builtin so
// that the compiler neither widens the loops nor turns them into memcpy.
#include "platform/pc.h"
#include "platform/virtual/machine.h"

namespace {

// Element types that may sit at any address, so a move from an odd offset
// is still one access per element and no misaligned-pointer fault.
typedef uint8_t __attribute__((aligned(1))) Element8;
typedef uint16_t __attribute__((aligned(1))) Element16;
typedef uint32_t __attribute__((aligned(1))) Element32;

// Three loops written out: a typedef's alignment does not survive as a
// template argument.
void move8(const void* src, void* dst, uint16_t count) {
    const volatile Element8* from = static_cast<const volatile Element8*>(src);
    volatile Element8* to = static_cast<volatile Element8*>(dst);
    for (uint16_t i = 0; i < count; ++i) to[i] = from[i];
}

void move16(const void* src, void* dst, uint16_t count) {
    const volatile Element16* from = static_cast<const volatile Element16*>(src);
    volatile Element16* to = static_cast<volatile Element16*>(dst);
    for (uint16_t i = 0; i < count; ++i) to[i] = from[i];
}

void move32(const void* src, void* dst, uint16_t count) {
    const volatile Element32* from = static_cast<const volatile Element32*>(src);
    volatile Element32* to = static_cast<volatile Element32*>(dst);
    for (uint16_t i = 0; i < count; ++i) to[i] = from[i];
}

void moveElements(pc::Width width, const void* src, void* dst, uint16_t count) {
    switch (width) {
    case pc::Width::Bits8:
        move8(src, dst, count);
        break;
    case pc::Width::Bits16:
        move16(src, dst, count);
        break;
    case pc::Width::Bits32:
        move32(src, dst, count);
        break;
    }
}

uint8_t* farBlock(pc::Width width, pc::FarPtr p, uint16_t count) {
    uint32_t bytes = static_cast<uint32_t>(count) * (static_cast<uint32_t>(width) / 8);
    return vpc::machine().at(vpc::linear(p.seg, p.off), bytes);
}

}  // namespace

namespace pc {

void moveNearToFar(Width width, const void* src, FarPtr dst, uint16_t count) {
    moveElements(width, src, farBlock(width, dst, count), count);
}

void moveFarToFar(Width width, FarPtr src, FarPtr dst, uint16_t count) {
    moveElements(width, farBlock(width, src, count), farBlock(width, dst, count), count);
}

}  // namespace pc
