// Pages of linear memory in the DOS binding. A processor that guards against
// self-modifying code, and an emulator that translates code (QEMU without
// -icount, DOSBox's dynamic core), watch stores by 4 KiB page: a store into
// a page that holds code they have run takes a slow path, however far it
// lies from that code. Where DOS loads a program decides where the page
// boundaries fall in its segment, so a program that measures chooses once at
// start, from its own load address, where each block it writes lies: on
// pages apart from its code, and each block of a move at the same place in
// a page as the other (the video window and the text memory start pages).
#pragma once

#include <stdint.h>

namespace pc {

constexpr uint16_t PageBytes = 0x1000;
constexpr uint16_t PageParagraphs = PageBytes / 16;

// The first offset at or after near (in the program's segment) whose linear
// address starts a page; less than PageBytes after near.
void* pageStart(void* near);

}  // namespace pc
