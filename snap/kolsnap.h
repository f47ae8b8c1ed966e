// Kolsnap, the screen capture utility: its program-wide state and its run.
#pragma once

#include <stdint.h>

#include "lib/runtime.h"
#include "platform/pc.h"

namespace snap {

// A name that does not fit OutputName ends the run as DOS ends a path it
// cannot take: "path not found".
constexpr uint8_t NameTooLongLevel = pc::DosError::PathNotFound;

constexpr uint8_t MinimumDosMajor = 3;
constexpr char ProgramName[] = "Kolsnap.EXE";
constexpr char DefaultName[] = "Kolsnap.Txt";

constexpr uint8_t OutputNameSize = 64;  // 63 characters and the NUL
constexpr uint8_t CapturedRows = 10;

// The record's header without the name: form feed, CR LF LF, the arrow,
// " Output to ", then (after the name) "   on ", 15 date characters,
// "   at ", 11 time characters, CR LF CR LF. The date and time slots hold
// what DateText and ClockText hold before they are first built.
constexpr uint16_t NameSlot = 16;
constexpr uint16_t DateSlot = 22;  // counted without the name
constexpr uint16_t DateLength = 15;
constexpr uint16_t TimeSlot = 43;
constexpr uint16_t TimeLength = 11;
constexpr uint16_t HeaderLength = 58;

struct CaptureHeader {
    char bytes[HeaderLength + 1];  // the last is a NUL no record takes
};

constexpr CaptureHeader CaptureHeaderTemplate = {
    "\x0C\r\n\n\x10 Output to "
    "   on dow mmm dd yyyy"
    "   at 00:00:00 xm"
    "\r\n\r\n"};
static_assert(sizeof(CaptureHeaderTemplate.bytes) == HeaderLength + 1);

// The widest row the BIOS data area can describe is 255 cells (the low byte
// of its column word), so the buffer takes any column count with the
// longest name.
constexpr uint16_t MaxColumns = 255;
constexpr uint16_t recordLength(uint16_t nameLength, uint16_t columns) {
    return HeaderLength + nameLength + CapturedRows * (columns + 2);
}
constexpr uint16_t CaptureBufferSize = recordLength(OutputNameSize - 1, MaxColumns);

// The video state from the BIOS data area.
struct VideoState {
    uint8_t mode = 0;
    uint8_t columns = 0;     // c
    uint16_t pageSize = 0;   // p, in bytes
    uint8_t activePage = 0;
};

struct Kolsnap;
// Where the library ends the run (a full frame stack, a failed DOS call).
void exitFromLibrary(lib::Runtime& rt, uint8_t level);

// Its members are named by the rule of lib/runtime.h.
struct Kolsnap {
    // The exit path is known from the start, so that every step, run on its
    // own too, ends through endRun.
    Kolsnap() {
        rt.exitPath = exitFromLibrary;
        rt.program = this;
    }
    Kolsnap(const Kolsnap&) = delete;
    Kolsnap& operator=(const Kolsnap&) = delete;

    lib::Runtime rt;
    uint8_t ErrorLevel = 0;
    const char* CurrentFileName = nullptr;  // none until the open
    char OutputName[OutputNameSize] = {};
    uint8_t outputLength = 0;
    uint16_t FileHandle = 0;
    CaptureHeader header = CaptureHeaderTemplate;
    VideoState video;
    pc::FarPtr CaptureStart = {0, 0};
    uint16_t captureLength = 0;
    uint8_t captureBuffer[CaptureBufferSize] = {};
};

// The whole run, ending with the exit level; never returns.
[[noreturn]] void kolsnapMain(Kolsnap& s);

// The end of every run: the ErrorReportHook when the level is not 0, then
// DOS's exit with the level.
[[noreturn]] void endRun(Kolsnap& s, uint8_t level);

// The steps of the run, each ending the run itself when it fails.
void takeOutputName(Kolsnap& s);    // from the command tail
void stampHeader(Kolsnap& s);       // date and time into the header
void openCaptureFile(Kolsnap& s);   // open and move to the end, or create
void readVideoState(Kolsnap& s);
void setCaptureStart(Kolsnap& s);
void checkPageSize(Kolsnap& s);     // 98 when a page cannot hold c x 25 cells
void assembleCapture(Kolsnap& s);   // the whole record into captureBuffer
void writeCapture(Kolsnap& s);      // one write, then the close

}  // namespace snap
