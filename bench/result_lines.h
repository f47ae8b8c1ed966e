// The fourteen result lines of the panel: how a test is timed against the
// BIOS tick count, how its time goes into the sums, and how a rate is shown.
#pragma once

#include <stdint.h>

#include "bench/kolvex.h"
#include "bench/precise_timing.h"
#include "platform/pc.h"

namespace bench {

// What a line divides its numerator by.
enum class Divisor : uint8_t { Own, Group, Total, None };

// What a line does to GroupTicks or TotalTicks.
enum class SumEffect : uint8_t { Nothing, Set, Add };

// Where a line's start click sounds.
enum class SignalAt : uint8_t {
    None,            // lines 3 and 6
    InsideInterval,  // timed tests: right after the start tick
    AfterLabel,      // lines 12 and 13: before the division
    BeforeStart,     // line 14: before its window opens
};

constexpr int LabelLength = 34;

struct ResultLine {
    // The label, its NUL (printed: it lands as a blank cell) and the '$'.
    char label[LabelLength + 3];
    CellPos pos;
    uint32_t numerator;
    Divisor divisor;
    SumEffect group;
    SumEffect total;
    SignalAt signal;
};

// Lines in running order; the index into ResultLines.
enum Line : uint8_t {
    AlgorithmWrite,
    AlgorithmRead,
    AlgorithmComposite,
    BufferedWrite,
    BufferedRead,
    BufferedComposite,
    Video8,
    Video16,
    Video32,
    RamToRam32,
    VideoToVideo8,
    RamVideoComposite,
    BusComposite,
    InstructionRate,
    ResultLineCount
};

inline constexpr ResultLine ResultLines[ResultLineCount] = {
    {" Algorithm Data Write Transfer .. \0$", {6, 10}, 18200, Divisor::Own, SumEffect::Set, SumEffect::Set, SignalAt::InsideInterval},
    {" Algorithm Data Read  Transfer .. \0$", {5, 10}, 36400, Divisor::Own, SumEffect::Add, SumEffect::Add, SignalAt::InsideInterval},
    {" Composite R/W Rate { NORMALized }\0$", {7, 10}, 54600, Divisor::Group, SumEffect::Nothing, SumEffect::Nothing, SignalAt::None},
    {" Buffered 32kB Write Transfer ... \0$", {10, 10}, 36400, Divisor::Own, SumEffect::Set, SumEffect::Add, SignalAt::InsideInterval},
    {" Buffered 32kB Read  Transfer ... \0$", {9, 10}, 36400, Divisor::Own, SumEffect::Add, SumEffect::Add, SignalAt::InsideInterval},
    {" Composite R/W Rate { FAST Cache }\0$", {11, 10}, 72800, Divisor::Group, SumEffect::Nothing, SumEffect::Nothing, SignalAt::None},
    {"  8 Bit RAM to Video Data Transfer\0$", {15, 10}, 36400, Divisor::Own, SumEffect::Set, SumEffect::Add, SignalAt::InsideInterval},
    {" 16 Bit RAM to Video Data Transfer\0$", {14, 10}, 72800, Divisor::Own, SumEffect::Add, SumEffect::Add, SignalAt::InsideInterval},
    {" 32 Bit RAM to Video Data Transfer\0$", {13, 10}, 72800, Divisor::Own, SumEffect::Add, SumEffect::Add, SignalAt::InsideInterval},
    {" 32 Bit RAM to  RAM  Data Transfer\0$", {16, 10}, 145600, Divisor::Own, SumEffect::Add, SumEffect::Add, SignalAt::InsideInterval},
    {"  8 Bit Video to Video D. Transfer\0$", {17, 10}, 36400, Divisor::Own, SumEffect::Add, SumEffect::Add, SignalAt::InsideInterval},
    {" Composite RAM/VIDEO Transfer Rate\0$", {18, 10}, 364000, Divisor::Group, SumEffect::Nothing, SumEffect::Nothing, SignalAt::AfterLabel},
    {" Composite BUS Data Transfer Rate \0$", {20, 10}, 491400, Divisor::Total, SumEffect::Nothing, SumEffect::Nothing, SignalAt::AfterLabel},
    // The instruction rate has no label; its figure is made by the
    // instruction-rate step itself.
    {"\0$", {21, 29}, 0, Divisor::None, SumEffect::Nothing, SumEffect::Nothing, SignalAt::BeforeStart},
};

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
