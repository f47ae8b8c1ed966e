// The run-time library both programs carry: the routine frame stack, decimal
// digits, clock and calendar texts, the text screen writer and the speaker
// signals. Its state lives in one Runtime inside each program's state.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/pc.h"

namespace lib {

using pc::CellPos;

// ---- error levels ------------------------------------------------------------------

// The programs' own error levels, beside DOS's codes, which a failed DOS call
// passes on unchanged.
constexpr uint8_t LevelFrameStackFull = 95;
constexpr uint8_t LevelNoScreen = 96;      // host Kolsnap: no screen it can read
constexpr uint8_t LevelNoCpu386 = 97;      // a processor below the 80386
constexpr uint8_t LevelPageTooSmall = 98;  // Kolsnap: a text page below columns x 25
constexpr uint8_t LevelDosTooOld = 99;     // below DOS 6 (Kolvex), below DOS 3 (Kolsnap)
constexpr uint8_t LevelShortWrite = 103;
constexpr uint8_t LevelShortRead = 109;    // Kolvex's test file
constexpr uint8_t LevelInputEnd = 255;     // Kolvex: its key file ended before its last key

// ---- frame stack ---------------------------------------------------------------

constexpr int FrameSlots = 9;   // AX CX DX BX BP SI DI DS ES
constexpr int FrameCount = 28;
constexpr uint16_t FrameSentinel = 0xFFFF;

struct RegisterFrame {
    uint16_t slot[FrameSlots];
};

// 28 frames in a row and the sentinel word where a 29th would begin; top is
// the word index of the next free frame (a multiple of 9, 0 at start).
struct FrameStack {
    uint16_t words[FrameCount * FrameSlots + 1] = {
        // all frames zero, then the sentinel
        0};
    uint16_t top = 0;
    constexpr FrameStack() { words[FrameCount * FrameSlots] = FrameSentinel; }
};

// ---- shared library state -----------------------------------------------------

// Names in the programs' state (Runtime here, bench::Kolvex, snap::Kolsnap):
// an item that the programs' own description of their state names keeps
// that name as it stands, in UpperCamelCase (FrameStack, DigitText,
// ErrorLevel, TestPath); every other member follows the code's own style,
// lowerCamelCase (exitPath, reportLevel).
struct Runtime;
// The program's single exit path; it does not return.
using ExitPath = void (*)(Runtime& rt, uint8_t level);

struct Runtime {
    lib::FrameStack FrameStack;
    char DigitText[5] = {'0', '0', '0', '0', '0'};
    char ClockText[12] = {'0', '0', ':', '0', '0', ':', '0', '0', ' ', 'x', 'm', 0};
    char DateText[19] = {'d', 'o', 'w', ' ', 'm', 'm', 'm', ' ', 'd', 'd',
                         ' ', 'y', 'y', 'y', 'y', ' ', 'j', 'j', 'j'};
    ExitPath exitPath = nullptr;
    void* program = nullptr;  // the program state the exit path works on
};

// Ends the program through rt.exitPath; never returns.
[[noreturn]] void exitProgram(Runtime& rt, uint8_t level);

// A failed DOS call ends the run with DOS's code as the level. Inline, so a
// call that succeeds costs one test of the carry, inside a timed test too.
inline void checkDos(Runtime& rt, const pc::DosResult& result) {
    if (result.carry) exitProgram(rt, result.errorCode());
}

// Guards a routine: records the caller's working state (the registers a
// routine of this build is entered with; the first slot is its AX, here the
// routine's main argument) in the next frame, or ends the run with 95 when all
// 28 are taken. popFrame releases the frame and clears its first slot.
void pushFrame(Runtime& rt, uint16_t ax = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t bx = 0);
void popFrame(Runtime& rt);

// ---- append-only files ------------------------------------------------------------

// The report and capture files are only appended to: opened for reading and
// writing and moved to the end, or, when DOS says the file is not there (file
// or path not found), created. Gives the handle; or, with carry, DOS's code
// of the call that failed: a failed seek or create, or any other refusal of
// the open (access denied, no handle free, ...), after which no create is
// tried, since it would cut an existing file to nothing. After a failed seek
// the file stays open, its handle not given, until DOS closes it as the
// program ends (both programs end after a failed open): a close there would
// be one more call to fail, and the seek's code is the one to give.
pc::DosResult openForAppend(const char* name);

// ---- decimal conversion --------------------------------------------------------

constexpr char DigitTable[17] = "0123456789ABCDEF";

void wordToDigits(Runtime& rt, uint16_t value);  // all five characters of DigitText
void byteToDigits(Runtime& rt, uint8_t value);   // the last three characters

// ---- clock and calendar texts ------------------------------------------------------

void buildClockText(Runtime& rt);
void buildDateText(Runtime& rt);

// ---- text screen writer ------------------------------------------------------------

constexpr uint16_t TextMemory = pc::ColourTextSeg;
constexpr uint8_t ScreenColumns = 80;
constexpr uint8_t FirstShiftedRow = 22;
constexpr uint8_t FieldHighlight = 0x80;
constexpr uint8_t FieldTableEnd = 0xFF;

// One field of a field table. text is a 16-bit reference into the program's
// data: an offset from the base given to drawFieldTable, so that tables can be
// constant data while the texts they show are filled in at run time.
struct FieldRecord {
    uint8_t row;
    uint8_t column;
    uint16_t text;
    uint8_t length;  // bits 0-6 count, bit 7 highlight
};

uint16_t cellOffset(CellPos pos);
void writeStringAttr(uint16_t offset, const char* text, uint8_t attribute);
// Draws records until one whose row is FieldTableEnd.
void drawFieldTable(Runtime& rt, const FieldRecord* table, const void* textBase, uint8_t extraLines);

// ---- speaker signals ---------------------------------------------------------------

void waitMicroseconds(uint16_t halfMicroseconds);
void signalPause();
void buzzSignal();
void toneSignal();
void warningSignal();

}  // namespace lib
