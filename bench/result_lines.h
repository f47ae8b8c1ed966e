// The fourteen result lines of the panel: how a test is timed against the
// BIOS tick count, how its ticks go into the sums, and how a rate is shown.
// The lines' table, ResultLines, and the rate's form are part of the report
// record's layout (bench/report_record.h).
#pragma once

#include <stdint.h>

#include "bench/kolvex.h"
#include "bench/report_record.h"
#include "platform/pc.h"

namespace bench {

// Instruction-rate window: 16 ticks, 878.8 ms, divided by 879 to give
// instructions per millisecond.
constexpr uint32_t InstructionWindowTicks = 16;
constexpr uint32_t InstructionWindowMs = 879;

// Waits for the tick count to change and returns the first count read plus
// one, whatever the count changed to.
uint32_t waitTickEdge(Kolvex& k);

// Ticks from start to end, counted across the BIOS's midnight restart.
uint32_t elapsedTicks(uint32_t start, uint32_t end);

// Cursor to the line's position, label and NUL through DOS.
void showLabel(Kolvex& k, const ResultLine& line);

// DigitText into positions 4-9 of RateText, leading zeros blanked.
void formatRate(Kolvex& k);

// The rate form of a quotient in RateText: through wordToDigits and
// formatRate up to 65535; above, the extra digits take positions 1-3 with the
// same grouping, and above 9,999,999 nine digits without separators fill
// positions 1-9 (held at 999999999).
void setRateDigits(Kolvex& k, uint32_t quotient);

// numerator div ticks, into RateText, printed at the cursor.
void showRate(Kolvex& k, uint32_t numerator, uint32_t ticks);

// The instruction-rate text for a count of instructions in the window:
// count div 879, warningSignal above 65535, RateText in its instruction form.
void setInstructionRateText(Kolvex& k, pc::InstructionCount count);

// Adds a timed test's elapsed ticks to the sums as its line says.
void addToSums(Kolvex& k, const ResultLine& line, uint32_t elapsed);

// ---- precise timing (bench/precise_timing.cpp) ----

// One reading of the time: TickCount and the counts of channel 0 since that
// tick began (0 to 65535, 65536 a tick).
struct ClockReading {
    uint32_t ticks;
    uint16_t counts;
};

// Channel 0's counts into the current tick, latched and read.
uint16_t countsIntoTick();
// TickCount and countsIntoTick as one time, right across a tick edge: the
// reading is the moment of a latch. *waited, when given, is set when the
// reading had to wait after that moment to tell its tick.
ClockReading readClock(bool* waited);
// A reading that did not wait, for the start of an interval.
ClockReading readClockToStart();
// Counts from one reading to a later one, across the midnight restart.
uint64_t elapsedCounts(ClockReading from, ClockReading to);
// numerator (kB per tick) over counts: kB/s, as the tick figures are.
uint32_t countsRate(uint32_t numerator, uint64_t counts);

// Adds a timed test's precise counts to the sums as its line says.
void addCountsToSums(Kolvex& k, const ResultLine& line, uint64_t counts);
// The precise figure of numerator over counts, marked '=', at the cursor.
void showPreciseRate(Kolvex& k, uint32_t numerator, uint64_t counts);

// The timed-test procedure: label, start edge, click, the work, end edge,
// sums, rate. The precise mode times the work alone, between the click and
// the end edge.
template <class Work>
void runTimedTest(Kolvex& k, Line which, Work&& work) {
    const ResultLine& line = ResultLines[which];
    showLabel(k, line);
    uint32_t start = waitTickEdge(k);
    if (line.signal == SignalAt::InsideInterval) startSignal();
    ClockReading from{}, to{};
    if (k.Precise) from = readClockToStart();
    work();
    if (k.Precise) to = readClock(nullptr);
    uint32_t end = waitTickEdge(k);
    uint32_t elapsed = elapsedTicks(start, end);
    k.LineTicks[which] = elapsed;
    addToSums(k, line, elapsed);
    if (k.Precise) {
        uint64_t counts = elapsedCounts(from, to);
        addCountsToSums(k, line, counts);
        showPreciseRate(k, line.numerator, counts);
    } else {
        showRate(k, line.numerator, elapsed);
    }
}

// The composite procedure: label, click for lines 12 and 13, rate over the
// group's or the run's ticks.
void runComposite(Kolvex& k, Line which);

}  // namespace bench
