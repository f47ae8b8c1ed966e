// The memory and video tests and the instruction rate on the virtual PC.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "bench/kolvex.h"
#include "bench/result_lines.h"
#include "measure_fixture.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/click_clock.h"

namespace {

using testsupport::ClickClock;
using measure::KolvexTest;
using measure::resultLine;

constexpr size_t ClickWrites = 3 * 24 * 2;  // port 61h writes of one start click

std::string farBytes(vpc::VirtualPc& pc, pc::FarPtr at, size_t n) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) bytes += static_cast<char>(pc.byteAt(at.seg, static_cast<uint16_t>(at.off + i)));
    return bytes;
}

class MemoryTest : public KolvexTest {};

TEST_F(MemoryTest, LinesSevenToThirteenMoveTheirBlocksAndShowTheirSums) {
    // Lines 7 to 11 take 2, 3, 4, 5 and 6 ticks.
    ClickClock clock{{0, 1, 2, 3, 4}};
    std::string windowAfterLine7, targetAfterLine7, targetAfterLine10, windowAfterLine10;
    pc::FarPtr target{};
    clock.atClick = [&](vpc::VirtualPc& vm, size_t click) {
        if (click == 0) {
            windowAfterLine7 = farBytes(vm, {pc::VideoWindowSeg, 0}, 32768);
            targetAfterLine7 = farBytes(vm, target, 32768);
        }
        if (click == 3) {
            windowAfterLine10 = farBytes(vm, {pc::VideoWindowSeg, 0}, 32768);
            targetAfterLine10 = farBytes(vm, target, 32768);
        }
    };
    clock.install(config);
    // Buffer, monochrome memory and the window's old contents all differ, so
    // every copy shows where its bytes came from.
    for (size_t i = 0; i < 32768; ++i) k->mem.TransferBuffer[i] = static_cast<uint8_t>(i * 7 + i / 256);
    std::string buffer(reinterpret_cast<const char*>(k->mem.TransferBuffer), 32768);
    std::string mono;
    k->TotalTicks = 70;  // as the disk tests left it
    run(
        [&](bench::Kolvex& kv) {
            target = pc::copyTarget();
            bench::runMemoryTests(kv);
        },
        [&](vpc::VirtualPc& vm) {
            for (uint32_t i = 0; i < 32768; ++i) {
                vm.byteAt(pc::MonoTextSeg, static_cast<uint16_t>(i)) = static_cast<uint8_t>(i * 13 + 5);
                vm.byteAt(pc::VideoWindowSeg, static_cast<uint16_t>(i)) = 0x5A;
            }
            mono = farBytes(vm, {pc::MonoTextSeg, 0}, 32768);
        });
    EXPECT_FALSE(pc->records.exitLevel.has_value());

    EXPECT_EQ(cells(15, 10, 66), resultLine(bench::Video8, "   18,200"));
    EXPECT_EQ(cells(14, 10, 66), resultLine(bench::Video16, "   24,266"));
    EXPECT_EQ(cells(13, 10, 66), resultLine(bench::Video32, "   18,200"));
    EXPECT_EQ(cells(16, 10, 66), resultLine(bench::RamToRam32, "   29,120"));
    EXPECT_EQ(cells(17, 10, 66), resultLine(bench::VideoToVideo8, "    6,066"));
    EXPECT_EQ(cells(18, 10, 66), resultLine(bench::RamVideoComposite, "   18,200"));  // 364000 / 20
    EXPECT_EQ(cells(20, 10, 66), resultLine(bench::BusComposite, "    5,460"));       // 491400 / 90
    EXPECT_EQ(k->GroupTicks, 20u);
    EXPECT_EQ(k->TotalTicks, 90u);
    // Five clicks inside the tests and one after each composite's label.
    EXPECT_EQ(clock.clicks, 5u);
    EXPECT_EQ(pc->records.port61Writes.size(), 7 * ClickWrites);

    EXPECT_TRUE(windowAfterLine7 == buffer);
    EXPECT_TRUE(targetAfterLine7 == std::string(32768, '\0'));
    EXPECT_TRUE(windowAfterLine10 == buffer);
    EXPECT_TRUE(targetAfterLine10 == buffer);
    EXPECT_TRUE(farBytes(*pc, {pc::VideoWindowSeg, 0}, 32768) == mono);
    EXPECT_TRUE(farBytes(*pc, {pc::MonoTextSeg, 0}, 32768) == mono);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(k->mem.TransferBuffer), 32768) == buffer);
    // Nothing past the first 32768 bytes of the window.
    EXPECT_EQ(pc->byteAt(pc::VideoWindowSeg, 0x8000), 0);
}

TEST_F(MemoryTest, RamToRamWithinTwoTicksShowsItsWholeRate) {
    ClickClock clock{{0, 0, 0, 0, 0}};
    clock.install(config);
    run(bench::runMemoryTests);
    // 145600 / 2 does not fit 16 bits; it is shown whole, not as 7,264.
    EXPECT_EQ(cells(16, 10, 66), resultLine(bench::RamToRam32, "   72,800"));
    EXPECT_EQ(cells(14, 10, 66), resultLine(bench::Video16, "   36,400"));
}

// One tick every 9120 reads: the start edge comes at read 9120, and the
// window closes at read 155040, after 145920 passes of one read each.
void passesClock(vpc::Config& config, uint32_t start, std::vector<size_t>& clickWritesAtReads) {
    config.ticks.mode = vpc::TickSource::Mode::Scripted;
    config.ticks.advancePerRead = 0;
    config.ticks.start = start;
    auto reads = std::make_shared<uint32_t>(0);
    config.ticks.onRead = [reads, start, &clickWritesAtReads](vpc::VirtualPc& pc) {
        ++*reads;
        if (*reads == 1) clickWritesAtReads.push_back(pc.records.port61Writes.size());
        pc.setTickCount((start + *reads / 9120) % pc::TicksPerDay);
    };
}

TEST_F(MemoryTest, InstructionRateOfAScriptedWindowIsPrintedInRowTwentyOne) {
    std::vector<size_t> clickWrites;
    passesClock(config, 1000, clickWrites);
    run(bench::measureInstructionRate);
    EXPECT_EQ(cells(21, 29, 50), std::string("\x10    4.150  MIpS   \x11 ") + '\0');
    EXPECT_EQ(pc->cursor().row, 21);
    EXPECT_EQ(pc->cursor().col, 51);
    EXPECT_EQ(k->WorkCursor.row, 21);
    EXPECT_EQ(k->WorkCursor.col, 29);
    // The whole click came before the first tick read, outside the window.
    ASSERT_EQ(clickWrites.size(), 1u);
    EXPECT_EQ(clickWrites[0], ClickWrites);
    EXPECT_EQ(pc->records.port61Writes.size(), ClickWrites);  // no warning
}

TEST_F(MemoryTest, InstructionWindowSpanningMidnightStillLastsSixteenTicks) {
    std::vector<size_t> clickWrites;
    passesClock(config, pc::TicksPerDay - 8, clickWrites);
    run(bench::measureInstructionRate);
    EXPECT_EQ(cells(21, 29, 50), std::string("\x10    4.150  MIpS   \x11 ") + '\0');
    EXPECT_EQ(pc->tickCount(), 9u);  // start edge 1800A9h, closed 16 ticks on
}

// The real pass: x86-64 instructions reading the tick word that a timer
// thread advances.
class InstructionWindowTest : public KolvexTest {
protected:
    void measure(uint32_t startCount) {
        config.ticks.mode = vpc::TickSource::Mode::Timer;
        config.ticks.start = startCount;
        config.ticks.period = std::chrono::milliseconds(2);
        run([&](bench::Kolvex& kv) {
            start = bench::waitTickEdge(kv);
            const auto began = std::chrono::steady_clock::now();
            count = pc::countInstructionWindow(start);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            end = pc->tickCount();
        });
    }
    uint32_t start = 0, end = 0;
    pc::InstructionCount count = 0;
    double seconds = 0;
};

TEST_F(InstructionWindowTest, CountsWholePassesUntilSixteenTicksHavePassed) {
    measure(40);
    // For scripts/instruction_pass.sh, which compares it with what ran.
    std::cout << "instruction window: " << count << " instructions counted\n";
    EXPECT_EQ(count % 25, 0u);
    // 32 ms of passes of 18 loop steps: well over a thousand passes on any
    // host, and far fewer than a hundred thousand million instructions a
    // second of the window's own time (hosts here run some eleven thousand
    // million; a busy host stretches the window, not the rate).
    EXPECT_GT(count / 25, 1000u);
    EXPECT_LT(static_cast<double>(count) / seconds, 1e11);
    // The window closes on the sixteenth tick; the test's own read after it
    // may come a few ticks later on a busy host, never a whole window later.
    const uint32_t elapsed = bench::elapsedTicks(start, end);
    EXPECT_GE(elapsed, 16u);
    EXPECT_LT(elapsed, 32u);
}

TEST_F(InstructionWindowTest, ClosesSixteenTicksOnAcrossTheMidnightRestart) {
    measure(pc::TicksPerDay - 6);
    EXPECT_LT(end, 40u);  // the count restarted during the window
    const uint32_t elapsed = bench::elapsedTicks(start, end);
    EXPECT_GE(elapsed, 16u);
    EXPECT_LT(elapsed, 32u);
    EXPECT_GT(count / 25, 1000u);
}

}  // namespace
