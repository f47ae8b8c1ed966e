// The conformance program: DOS and BIOS calls with their edge cases, each
// with the registers that matter as a line of text (tests/dos/conformance.cpp).
#pragma once

#include <stdint.h>

#include "platform/pc.h"

namespace conformance {

constexpr char OutputName[] = "CONFORM.TXT";
constexpr uint16_t OutputSize = 4096;

// Free bytes on drive D: when the program starts (a multiple of its cluster).
constexpr uint16_t FreeRoom = 4096;

// Makes the calls on the current drive, and on drive D:, which must have
// FreeRoom bytes free and nothing of the program's names, and writes their
// lines into text; returns the bytes used. The files it makes on either
// drive are deleted again.
uint16_t run(char* text, uint16_t size);

// run, then the lines written to OutputName in one write.
void runToFile();

}  // namespace conformance
