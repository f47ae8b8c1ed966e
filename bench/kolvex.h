// Kolvex, the benchmark: its program-wide state and its phases. One Kolvex is
// made fresh for each run; the phases hand over through it.
#pragma once

#include <stdint.h>

#include "bench/report_record.h"
#include "lib/runtime.h"
#include "platform/pc.h"

namespace bench {

using pc::CellPos;

constexpr uint16_t BufferSize = 32768;       // TransferBuffer, CopyTarget, buffered block
constexpr uint16_t ScreenSaveSize = 8192;
constexpr uint8_t TitleEndMax = TitleRecordMax - 5;  // a title record is TitleEnd + 5 bytes

// The large blocks, zero at start; kept apart from the state so that a DOS
// image carries no 40 KB of zeros.
struct KolvexMemory {
    alignas(4) uint8_t TransferBuffer[BufferSize];
    uint8_t ScreenSaveBuffer[ScreenSaveSize];
};

// What times the transfers of a run, chosen once at its start
// (startTimingMode): the tick edges around each timed test alone, or the
// timer chip's count read right around the transfer as well.
enum class TransferClock : uint8_t { Ticks, TimerChip };

struct Kolvex;
// Where the library ends the run (a full frame stack, a failed DOS call):
// terminate, with the level.
void exitFromLibrary(lib::Runtime& rt, uint8_t level);

// Its members are named by the rule of lib/runtime.h: the state's items by
// their names in the programs' description, the rest in lowerCamelCase.
struct Kolvex {
    // The exit path is known from the start, so that every phase, run on its
    // own too, ends through terminate.
    explicit Kolvex(KolvexMemory& memory) : mem(memory) {
        rt.exitPath = exitFromLibrary;
        rt.program = this;
    }
    Kolvex(const Kolvex&) = delete;
    Kolvex& operator=(const Kolvex&) = delete;

    lib::Runtime rt;
    KolvexMemory& mem;

    uint8_t ErrorLevel = 0;
    bool ScreenSaved = false;
    bool ReportSkipped = false;
    uint8_t ExtraLines = 0;
    CellPos messagePos = MessageStart;
    CellPos SavedCursor = {0, 0};
    CellPos WorkCursor = {0, 0};
    uint16_t SavedKeyboardFlags = 0;
    const char* CurrentFileName = nullptr;  // none until the first file call
    uint16_t FileHandle = 0;
    char TestPath[64] = {};
    // The level of a record that could not be written, 0 when it was (or
    // none was due): the run still shows its closing prompt and waits for
    // its key, then ends with it.
    uint8_t reportLevel = 0;
    char ErrorLevelText[3] = {' ', ' ', '0'};

    // The panel's texts (bench/report_record.h), in the state so that the
    // panel's one field table reaches every field as an offset into it
    // (bench/panel_layout.h) while the survey fills them in place.
    PanelTexts panel;

    // Title entry.
    CellPos TitleStart = {0, 0};
    uint8_t TitleEnd = 0;
    uint8_t TitleRecord[TitleRecordMax] = {};
    uint8_t titleLength = 0;

    // Measurement.
    // The form of bench/report_record.h: TickMark, nine places, RateUnit.
    char RateText[24] = "\xF7   nn,nnn kBytes/Sec\0$";
    uint32_t GroupTicks = 0;
    uint32_t TotalTicks = 0;
    // Each timed line's elapsed ticks, by its place in the result-line table.
    uint32_t lineTicks[14] = {};

    // Precise timing, asked for by KOLVEX=PRECISE in the environment: each
    // transfer timed in counts of timer channel 0 (1/1193182 s) by the
    // TimerChip clock, the sums in counts too. timerSet says channel 0 is in
    // the mode that makes its count readable, which terminate puts back.
    TransferClock clock = TransferClock::Ticks;
    bool timerSet = false;
    uint64_t groupCounts = 0;
    uint64_t totalCounts = 0;
};

// The run: start-up, the phases in order, the closing prompt and its key,
// terminate with reportLevel (0 after a record written or none due).
[[noreturn]] void kolvexMain(Kolvex& k);

// The single exit path.
[[noreturn]] void terminate(Kolvex& k, uint8_t level);

// The run's keys (DOS function 08h). Standard input redirected from a file
// that has nothing left to read gives no key ever again (FreeDOS's 08h
// returns at once, MS-DOS's waits for good): readRunKey then ends the run
// through terminate with lib::LevelInputEnd, and waitForKeyOrEnd returns as
// if a key had come, so that the run keeps its level. On the console both
// read a key as 08h does.
uint8_t readRunKey(Kolvex& k);
void waitForKeyOrEnd();
void clearScreen(Kolvex& k);
void errorLevelToDigits(Kolvex& k);
void startSignal();

// Phases.
void surveySystem(Kolvex& k);
void editTitle(Kolvex& k);
void moveToTitleEnd(Kolvex& k);
void drawPanel(Kolvex& k);
void finishPanel(Kolvex& k);
void runDiskTests(Kolvex& k);
void runMemoryTests(Kolvex& k);
void measureInstructionRate(Kolvex& k);
// Appends the run's record unless the title was bypassed. A failure leaves
// its level in reportLevel instead of ending the run, so that the figures
// stay on the screen until the closing key.
void appendReport(Kolvex& k);

}  // namespace bench
