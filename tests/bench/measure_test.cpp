// Timing against the tick count, the rate texts and the result lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/kolvex.h"
#include "bench/result_lines.h"
#include "measure_fixture.h"
#include "platform/virtual/virtual_pc.h"

namespace {

using measure::KolvexTest;
using measure::resultLine;

// RateText is read at a fixed length of 23, so the NUL and '$' that close it are compared along
// with the visible text.
std::string rateText(const bench::Kolvex& k) { return std::string(k.RateText, 23); }
std::string whole(const std::string& shown) { return shown + '\0' + '$'; }

// The figure stands right-aligned in the nine places after the F7h sign, and 1,234,567 fills them
// all. Quotients above 65535 guard against a cut to 16 bits: 145600 would then come out as 14,528.
TEST(FormatRate, LeadingZerosBlankedAndWideQuotientsShownWhole) {
    struct Case {
        uint32_t quotient;
        // A literal whose figure starts right after the hex escape is split in two, since the
        // escape would otherwise take in the digits that follow it.
        const char* shown;
    };
    // In this order on one text, so a narrow figure after a wide one shows
    // the places before position 4 blank again.
    const Case cases[] = {
        {0, "\xF7        0 kBytes/Sec"},
        {45, "\xF7       45 kBytes/Sec"},
        {123, "\xF7      123 kBytes/Sec"},
        {1005, "\xF7    1,005 kBytes/Sec"},
        {7264, "\xF7    7,264 kBytes/Sec"},
        {12345, "\xF7   12,345 kBytes/Sec"},
        {65535, "\xF7   65,535 kBytes/Sec"},
        {65536, "\xF7   65,536 kBytes/Sec"},
        {145600, "\xF7  145,600 kBytes/Sec"},
        {100, "\xF7      100 kBytes/Sec"},
        {100000, "\xF7  100,000 kBytes/Sec"},
        {10000, "\xF7   10,000 kBytes/Sec"},
        {491400, "\xF7  491,400 kBytes/Sec"},
        {1234567, "\xF7" "1,234,567 kBytes/Sec"},
        {1000, "\xF7    1,000 kBytes/Sec"},
    };
    // One state serves the whole table, so what a wide figure leaves behind is still there when
    // the next case is formatted.
    bench::KolvexMemory memory{};
    bench::Kolvex k(memory);
    for (const Case& c : cases) {
        bench::setRateDigits(k, c.quotient);
        EXPECT_EQ(rateText(k), whole(c.shown)) << c.quotient;
    }
}

// Sets the digits directly instead of going through setRateDigits, so formatRate alone decides
// what is blanked: the two leading zeros and the comma go, the zero inside 405 stays.
TEST(FormatRate, TakesTheDigitTextAsItStands) {
    bench::KolvexMemory memory{};
    bench::Kolvex k(memory);
    const char* digits = "00405";  // a zero after the first shown digit stays
    for (int i = 0; i < 5; ++i) k.rt.DigitText[i] = digits[i];
    bench::formatRate(k);
    EXPECT_EQ(rateText(k), whole("\xF7      405 kBytes/Sec"));
}

// An end count below the start count means the day restarted in between, so a day's ticks are
// added: from 1800AFh to 3 is one tick up to 1800B0h and three after it, 4 in all.
TEST(ElapsedTicks, CountsAcrossTheMidnightRestart) {
    struct Case {
        uint32_t start, end, elapsed;
    };
    const Case cases[] = {
        {5, 10, 5},
        {0, 1, 1},
        {0x1800A0, 0x1800B0, 0x10},  // an end edge at midnight itself
        {0x1800AF, 3, 4},            // restarted during the test
        {0x1800B0, 2, 2},            // the start edge was the restart
        {0x1800A8, 0x8, 0x10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bench::elapsedTicks(c.start, c.end), c.elapsed) << std::hex << c.start << " " << c.end;
}

class TimingTest : public KolvexTest {};

// The count reads 100 twice and 105 on the third read. The edge is still 101, the first tick after
// the count seen at the start, so ticks missed by a late read count as elapsed time.
TEST_F(TimingTest, WaitTickEdgeGivesTheFirstCountPlusOneWhenTheCountJumps) {
    // The tick source has to be set before run, which builds the PC from config.
    config.ticks.start = 100;
    config.ticks.advancePerRead = 0;
    int reads = 0;
    config.ticks.onRead = [&](vpc::VirtualPc& pc) {
        if (++reads == 3) pc.setTickCount(105);
    };
    uint32_t edge = 0;
    run([&](bench::Kolvex& kv) { edge = bench::waitTickEdge(kv); });
    EXPECT_EQ(edge, 101u);
    EXPECT_EQ(reads, 3);
}

TEST_F(TimingTest, WorkEndingBeforeTheNextEdgeTakesOneTick) {
    // One tick every third read; the work itself reads nothing.
    config.ticks.start = 500;
    // With no advance per read, the count moves only when the callback below sets it.
    config.ticks.advancePerRead = 0;
    int reads = 0;
    std::vector<size_t> clicksSeen;
    config.ticks.onRead = [&](vpc::VirtualPc& pc) {
        // Notes the port writes made before each read, which places the click between two
        // particular reads.
        clicksSeen.push_back(pc.records.port61Writes.size());
        if (++reads % 3 == 0) pc.setTickCount(pc.tickCount() + 1);
    };
    run([&](bench::Kolvex& kv) {
        // The empty work leaves only the two edge waits to read the count: reads 1-3 give edge
        // 501, reads 4-6 give 502, hence one tick.
        bench::runTimedTest(kv, bench::AlgorithmWrite, [] {});
    });
    EXPECT_EQ(k->GroupTicks, 1u);
    EXPECT_EQ(k->TotalTicks, 1u);
    EXPECT_EQ(cells(6, 10, 66), resultLine(bench::AlgorithmWrite, "   18,200"));
    // The click lies between the start edge (reads 1-3) and the end edge.
    ASSERT_EQ(clicksSeen.size(), 6u);
    EXPECT_EQ(clicksSeen[2], 0u);
    EXPECT_GT(clicksSeen[3], 0u);
}

TEST_F(TimingTest, TestSpanningMidnightGetsItsTrueDuration) {
    config.ticks.start = pc::TicksPerDay - 2;
    config.ticks.advancePerRead = 1;
    // Restarts the count at 0 on reaching TicksPerDay, so 1800B0h itself is never read back as a
    // count.
    config.ticks.onRead = [](vpc::VirtualPc& pc) {
        if (pc.tickCount() >= pc::TicksPerDay) pc.setTickCount(pc.tickCount() - pc::TicksPerDay);
    };
    run([&](bench::Kolvex& kv) {
        bench::runTimedTest(kv, bench::AlgorithmWrite, [] {});
        bench::runTimedTest(kv, bench::AlgorithmRead, [] {});
    });
    // The first start edge is the restart itself (1800B0h), its end edge 2:
    // two ticks, as on any other day.
    EXPECT_EQ(k->TotalTicks, 4u);
    // The write line's figure is 18200 over two ticks; with one tick, as in the test above, it is
    // 18,200.
    EXPECT_EQ(cells(6, 10, 66), resultLine(bench::AlgorithmWrite, "    9,100"));
    EXPECT_EQ(cells(5, 10, 66), resultLine(bench::AlgorithmRead, "   18,200"));
}

TEST_F(TimingTest, LineCoversItsFiftySevenCellsAndKeepsTheirColours) {
    run(
        [&](bench::Kolvex& kv) {
            bench::showLabel(kv, bench::ResultLines[bench::BufferedComposite]);
            bench::showRate(kv, bench::ResultLines[bench::BufferedComposite].numerator, 30);
        },
        [](vpc::VirtualPc& pc) {
            // Filling the row with '#' and giving the line's cells a colour of their own exposes
            // both a write outside columns 10 to 66 and a changed attribute.
            for (int col = 0; col < 80; ++col) pc.setCell(11, col, '#', col >= 10 && col <= 66 ? 0x17 : 0x13);
        });
    EXPECT_EQ(cells(11, 10, 66), resultLine(bench::BufferedComposite, "    2,426"));
    EXPECT_EQ(cells(11, 0, 9), std::string(10, '#'));
    EXPECT_EQ(cells(11, 67, 79), std::string(13, '#'));
    for (int col = 0; col < 80; ++col)
        EXPECT_EQ(pc->attrAt(11, col), col >= 10 && col <= 66 ? 0x17 : 0x13) << col;
    // WorkCursor stays at the start of the line, while the PC's cursor ends one past its last
    // cell.
    EXPECT_EQ(k->WorkCursor.row, 11);
    EXPECT_EQ(k->WorkCursor.col, 10);
    EXPECT_EQ(pc->cursor().row, 11);
    EXPECT_EQ(pc->cursor().col, 67);
}

class InstructionTextTest : public KolvexTest {};

// The text is count / 879 cut to a whole number and shown in thousandths: 3648000 / 879 gives
// 4150, shown as 4.150. Zeros after the point stay, as in .012. The warning starts at quotient
// 65536, which is 57606144 / 879, so a count one lower stays silent.
TEST_F(InstructionTextTest, QuotientWithThreeDecimalsAndWarningAboveSixtyFiveThousand) {
    struct Case {
        uint64_t count;
        const char* shown;
        bool warning;
    };
    const Case cases[] = {
        {3648000, "\x10    4.150  MIpS   \x11 ", false},  // 145920 passes
        {879 * 12, "\x10     .012  MIpS   \x11 ", false},
        {879 * 123 + 878, "\x10     .123  MIpS   \x11 ", false},
        {0, "\x10     .000  MIpS   \x11 ", false},
        {879 * 1005, "\x10    1.005  MIpS   \x11 ", false},
        {57606143, "\x10   65.535  MIpS   \x11 ", false},
        {57606144, "\x10   65.536  MIpS   \x11 ", true},
        {879ull * 3300000, "\x10 3300.000  MIpS   \x11 ", true},
        // Past 2^32 instructions in the window, as a fast host gets.
        {879ull * 10000000, "\x10" "10000.000  MIpS   \x11 ", true},
    };
    for (const Case& c : cases) {
        size_t writesBefore = 0, waitsBefore = 0;
        size_t writesAfter = 0, waitsAfter = 0;
        std::string text;
        // Each case gets a fresh PC but keeps the same k, so every text is written over the one
        // before.
        run([&](bench::Kolvex& kv) {
            // Counts are taken right around the call, so only the port writes and waits of
            // setInstructionRateText enter the differences.
            writesBefore = pc->records.port61Writes.size();
            waitsBefore = pc->records.biosWaits.size();
            bench::setInstructionRateText(kv, c.count);
            writesAfter = pc->records.port61Writes.size();
            waitsAfter = pc->records.biosWaits.size();
            text = rateText(kv);
        });
        EXPECT_EQ(text, whole(c.shown)) << c.count;
        if (c.warning) {
            // Three tones of 100 pulses with two 30 ms pauses between them.
            EXPECT_EQ(writesAfter - writesBefore, 600u) << c.count;
            size_t pauses = 0;
            // Only waits of 7530h = 30000 microseconds are counted as pauses; other waits in the
            // range are passed over.
            for (size_t i = waitsBefore; i < waitsAfter; ++i)
                pauses += pc->records.biosWaits[i].high == 0 && pc->records.biosWaits[i].low == 0x7530;
            EXPECT_EQ(pauses, 2u) << c.count;
        } else {
            // Without a warning the call must neither touch the speaker port nor wait.
            EXPECT_EQ(writesAfter, writesBefore) << c.count;
            EXPECT_EQ(waitsAfter, waitsBefore) << c.count;
        }
    }
}

}  // namespace
