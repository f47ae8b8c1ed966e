// The benchmark's one way out: after a failure and at the normal end alike.
// It uses no guarded library routine, so a full frame stack can end the run
// through it.
#include "bench/kolvex.h"
#include "bench/precise_timing.h"

namespace bench {

namespace {

constexpr char ProgramName[] = "Kolvex.Exe";
constexpr char TerminationLead[] = "\r\nKolvex termination Level ";
constexpr char TerminationTail[] = "\r\n$";

}  // namespace

void clearScreen(Kolvex& k) {
    // 25, 43 or 50 whole rows of blanks in light grey on black.
    const uint16_t cells = static_cast<uint16_t>(2000 + 80 * k.ExtraLines);
    for (uint16_t i = 0; i < cells; ++i) {
        pc::poke8(pc::ColourTextSeg, static_cast<uint16_t>(i * 2), 0x20);
        pc::poke8(pc::ColourTextSeg, static_cast<uint16_t>(i * 2 + 1), 0x07);
    }
}

// Three places, leading zeros blanked; the units digit always shows.
void errorLevelToDigits(Kolvex& k) {
    const uint8_t level = k.ErrorLevel;
    char* text = k.ErrorLevelText;
    text[0] = static_cast<char>('0' + level / 100);
    text[1] = static_cast<char>('0' + (level % 100) / 10);
    text[2] = static_cast<char>('0' + level % 10);
    if (text[0] == '0') {
        text[0] = ' ';
        if (text[1] == '0') {
            text[1] = ' ';
        }
    }
}

namespace {

// The steps of terminate, in their order.

void reportFailure(Kolvex& k) {
    // DI = 0 (no name) until the first file call sets CurrentFileName.
    if (k.ErrorLevel != 0) {
        pc::errorReportHook(k.ErrorLevel, ProgramName, k.CurrentFileName);
    }
}

// The screen found at start, or a blank one with the cursor at its top.
void restoreScreen(Kolvex& k) {
    if (k.ScreenSaved) {
        pc::copyToFar(pc::ColourTextSeg, 0, k.mem.ScreenSaveBuffer, ScreenSaveSize);
    } else {
        clearScreen(k);
        k.SavedCursor = CellPos{0, 0};
    }
}

// The survey's mode set kept video memory, and the BIOS keeps saying so
// (INT 10h 0Fh answers 83h) until the next mode set: a shell that sets the
// mode it reads to clear the screen (MS-DOS 4's CLS) would keep it instead.
// Mode 3 as such, with nothing of the screen changed.
void clearMemoryKept() {
    const uint8_t control = pc::peek8(pc::BiosDataSeg, pc::VideoControlOff);
    pc::poke8(pc::BiosDataSeg, pc::VideoControlOff, static_cast<uint8_t>(control & ~pc::VideoMemoryKept));
}

void restoreCursor(Kolvex& k) {
    k.WorkCursor = k.SavedCursor;
    pc::biosSetCursor(k.WorkCursor);
}

// A word of 0 is not written, so lock keys changed during the run stay.
void restoreKeyboardFlags(Kolvex& k) {
    if (k.SavedKeyboardFlags != 0) {
        pc::poke16(pc::BiosDataSeg, pc::KeyboardFlagsOff, k.SavedKeyboardFlags);
    }
}

void printTerminationLine(Kolvex& k) {
    char line[sizeof TerminationLead - 1 + sizeof k.ErrorLevelText + sizeof TerminationTail];
    size_t n = 0;
    for (size_t i = 0; i + 1 < sizeof TerminationLead; ++i) {
        line[n++] = TerminationLead[i];
    }
    for (size_t i = 0; i < sizeof k.ErrorLevelText; ++i) {
        line[n++] = k.ErrorLevelText[i];
    }
    for (size_t i = 0; i < sizeof TerminationTail; ++i) {
        line[n++] = TerminationTail[i];
    }
    pc::dosPrint(line);
}

// Speaker off, timer-2 gate on.
void speakerOffGateOn() {
    uint8_t port = pc::portIn(pc::SpeakerPort);
    port = static_cast<uint8_t>((port & ~(pc::TimerGate | pc::SpeakerData)) | pc::TimerGate);
    pc::portOut(pc::SpeakerPort, port);
}

}  // namespace

void terminate(Kolvex& k, uint8_t level) {
    k.ErrorLevel = level;
    restoreTimer(k);
    reportFailure(k);
    restoreScreen(k);
    clearMemoryKept();
    restoreCursor(k);
    restoreKeyboardFlags(k);
    errorLevelToDigits(k);
    printTerminationLine(k);
    speakerOffGateOn();
    pc::dosExit(k.ErrorLevel);
}

}  // namespace bench
