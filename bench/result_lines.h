// The fourteen result lines of the panel: how a test is timed against the
// BIOS tick count, how its time goes into the sums, and how a rate is shown.
// The lines' table, ResultLines, and the rate's form are part of the report
// record's layout (bench/report_record.h).
#pragma once

#include <stdint.h>

#include "bench/kolvex.h"
#include "bench/precise_timing.h"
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

// The precise figure of numerator over counts, marked '=', at the cursor.
void showPreciseRate(Kolvex& k, uint32_t numerator, uint64_t counts);

// The instruction-rate text for a count of instructions in the window:
// count div 879, warningSignal above 65535, RateText in its instruction form.
void setInstructionRateText(Kolvex& k, pc::InstructionCount count);

// The figure of numerator over a time by the run's clock, at the cursor:
// over ticks with the Ticks clock, over counts with the TimerChip clock.
void showFigure(Kolvex& k, uint32_t numerator, uint32_t ticks, uint64_t counts);

// What a timed test leaves once its end edge has come: its ticks by its
// line, its ticks and the counts between the transfer's readings into the
// sums as its line says, its figure.
void recordTimedTest(Kolvex& k, Line which, uint32_t ticks, const TransferReadings& transfer);

// The timed-test procedure: label, start edge, click, the transfer timed by
// the run's clock, end edge, sums, figure. The readings are cleared before
// the start edge and taken in place, so that between the edges there is
// nothing of theirs but the clock's own tests and readings.
template <class Work>
void runTimedTest(Kolvex& k, Line which, Work&& work) {
    const ResultLine& line = ResultLines[which];
    showLabel(k, line);
    TransferReadings transfer{};
    const uint32_t start = waitTickEdge(k);
    if (line.signal == SignalAt::InsideInterval) startSignal();
    timeTransfer(k, work, transfer);
    const uint32_t end = waitTickEdge(k);
    recordTimedTest(k, which, elapsedTicks(start, end), transfer);
}

// The composite procedure: label, click for lines 12 and 13, the figure over
// the group's or the run's sums.
void runComposite(Kolvex& k, Line which);

}  // namespace bench
