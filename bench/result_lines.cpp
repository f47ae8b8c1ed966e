#include "bench/result_lines.h"

#include "lib/runtime.h"

namespace bench {

namespace {

constexpr bool labelsAreWhole() {
    for (int i = 0; i < InstructionRate; ++i) {
        const ResultLine& line = ResultLines[i];
        for (int c = 0; c < LabelLength; ++c)
            if (line.label[c] == 0 || line.label[c] == '$') return false;
        if (line.label[LabelLength] != 0 || line.label[LabelLength + 1] != '$') return false;
    }
    return true;
}
static_assert(labelsAreWhole(), "every label is 34 characters, a NUL and '$'");

// Composites divide the sum of their tests' numerators by the sum of their ticks.
static_assert(ResultLines[AlgorithmComposite].numerator ==
              ResultLines[AlgorithmWrite].numerator + ResultLines[AlgorithmRead].numerator);
static_assert(ResultLines[BufferedComposite].numerator ==
              ResultLines[BufferedWrite].numerator + ResultLines[BufferedRead].numerator);
static_assert(ResultLines[RamVideoComposite].numerator ==
              ResultLines[Video8].numerator + ResultLines[Video16].numerator +
                  ResultLines[Video32].numerator + ResultLines[RamToRam32].numerator +
                  ResultLines[VideoToVideo8].numerator);
static_assert(ResultLines[BusComposite].numerator ==
              ResultLines[AlgorithmComposite].numerator +
                  ResultLines[BufferedComposite].numerator +
                  ResultLines[RamVideoComposite].numerator);

// Figures above 9,999,999 (only precise timing reaches them) fill the nine
// places without separators; wider ones are held at the widest figure the
// text can show rather than cut.
constexpr uint32_t WidestGrouped = 9999999;
constexpr uint32_t WidestRate = 999999999;
constexpr uint32_t WidestInstructionRate = 99999999;

char digitAt(uint32_t value, uint32_t scale) {
    return lib::DigitTable[(value / scale) % 10];
}

// A timed test's time, ticks or counts, into the group's and the run's sums
// as its line says.
template <class Time>
void addToSum(SumEffect effect, Time time, Time& sum) {
    if (effect == SumEffect::Set) sum = time;
    else if (effect == SumEffect::Add) sum += time;
}

template <class Time>
void addToSums(const ResultLine& line, Time time, Time& groupSum, Time& totalSum) {
    addToSum(line.group, time, groupSum);
    addToSum(line.total, time, totalSum);
}

}  // namespace

uint32_t waitTickEdge(Kolvex&) {
    uint32_t first = pc::readTickCount();
    while (pc::readTickCount() == first) {
    }
    return first + 1;
}

uint32_t elapsedTicks(uint32_t start, uint32_t end) {
    // The BIOS restarts the count at 0 at midnight; an end below the start
    // means the interval spans that restart.
    if (end < start) return end + pc::TicksPerDay - start;
    return end - start;
}

void showLabel(Kolvex& k, const ResultLine& line) {
    k.WorkCursor = line.pos;
    pc::biosSetCursor(line.pos);
    pc::dosPrint(line.label);
}

void formatRate(Kolvex& k) {
    const char* digits = k.rt.DigitText;
    char separator = ',';
    char a = digits[0];
    char b = digits[1];
    if (a == '0') {
        a = ' ';
        if (b == '0') {
            b = ' ';
            separator = ' ';
        }
    }
    char c = digits[2];
    char d = digits[3];
    if (separator == ' ' && c == '0') {
        c = ' ';
        if (d == '0') d = ' ';
    }
    k.RateText[4] = a;
    k.RateText[5] = b;
    k.RateText[6] = separator;
    k.RateText[7] = c;
    k.RateText[8] = d;
    k.RateText[9] = digits[4];
}

void setRateDigits(Kolvex& k, uint32_t quotient) {
    char* text = k.RateText;
    if (quotient <= 0xFFFF) {
        text[1] = text[2] = text[3] = ' ';
        lib::wordToDigits(k.rt, static_cast<uint16_t>(quotient));
        formatRate(k);
        return;
    }
    uint32_t q = quotient > WidestRate ? WidestRate : quotient;
    if (q > WidestGrouped) {
        uint32_t scale = 100000000;
        for (int pos = 1; pos <= 9; ++pos, scale /= 10)
            text[pos] = q >= scale ? digitAt(q, scale) : ' ';
        return;
    }
    // Above 65535 every digit from the thousands down stands; the hundred
    // thousands and millions take the blank places before position 4.
    bool millions = q >= 1000000;
    text[1] = millions ? digitAt(q, 1000000) : ' ';
    text[2] = millions ? ',' : ' ';
    text[3] = q >= 100000 ? digitAt(q, 100000) : ' ';
    text[4] = digitAt(q, 10000);
    text[5] = digitAt(q, 1000);
    text[6] = ',';
    text[7] = digitAt(q, 100);
    text[8] = digitAt(q, 10);
    text[9] = digitAt(q, 1);
}

void showRate(Kolvex& k, uint32_t numerator, uint32_t ticks) {
    setRateDigits(k, numerator / ticks);
    k.RateText[0] = TickMark;
    pc::dosPrint(k.RateText);
}

void showPreciseRate(Kolvex& k, uint32_t numerator, uint64_t counts) {
    setRateDigits(k, countsRate(numerator, counts));
    k.RateText[0] = PreciseMark;
    pc::dosPrint(k.RateText);
}

void setInstructionRateText(Kolvex& k, pc::InstructionCount count) {
    pc::InstructionCount wide = count / InstructionWindowMs;
    if (wide > 0xFFFF) lib::warningSignal();
    char* text = k.RateText;
    if (wide <= 0xFFFF) {
        uint16_t quotient = static_cast<uint16_t>(wide);
        text[1] = text[2] = text[3] = ' ';
        lib::wordToDigits(k.rt, quotient);
        formatRate(k);
        // Behind the point every digit stands: 12 reads .012.
        text[7] = k.rt.DigitText[2];
        text[8] = k.rt.DigitText[3];
    } else {
        // Thousands of instructions per millisecond before the point, right
        // aligned in positions 1-5, no grouping.
        uint32_t q = wide > WidestInstructionRate ? WidestInstructionRate
                                                  : static_cast<uint32_t>(wide);
        uint32_t whole = q / 1000;
        uint32_t scale = 10000;
        bool leading = true;
        for (int pos = 1; pos <= 5; ++pos, scale /= 10) {
            char digit = digitAt(whole, scale);
            if (leading && digit == '0' && pos < 5) {
                text[pos] = ' ';
            } else {
                leading = false;
                text[pos] = digit;
            }
        }
        text[7] = digitAt(q, 100);
        text[8] = digitAt(q, 10);
        text[9] = digitAt(q, 1);
    }
    text[0] = InstructionMark;
    text[6] = '.';
    for (int i = 0; i < 12; ++i) text[RateUnitAt + i] = InstructionUnit[i];
}

void showFigure(Kolvex& k, uint32_t numerator, uint32_t ticks, uint64_t counts) {
    if (k.clock == TransferClock::TimerChip) showPreciseRate(k, numerator, counts);
    else showRate(k, numerator, ticks);
}

// The counts' sums stay 0 with the Ticks clock, whose readings are 0.
void recordTimedTest(Kolvex& k, Line which, uint32_t ticks, const TransferReadings& transfer) {
    const ResultLine& line = ResultLines[which];
    const uint64_t counts = elapsedCounts(transfer.from, transfer.to);
    k.lineTicks[which] = ticks;
    addToSums(line, ticks, k.GroupTicks, k.TotalTicks);
    addToSums(line, counts, k.groupCounts, k.totalCounts);
    showFigure(k, line.numerator, ticks, counts);
}

void runComposite(Kolvex& k, Line which) {
    const ResultLine& line = ResultLines[which];
    showLabel(k, line);
    if (line.signal == SignalAt::AfterLabel) startSignal();
    const bool total = line.divisor == Divisor::Total;
    showFigure(k, line.numerator, total ? k.TotalTicks : k.GroupTicks, total ? k.totalCounts : k.groupCounts);
}

}  // namespace bench
