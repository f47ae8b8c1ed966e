// Precise timing: the KOLVEX switch in the environment block, the clock that
// reads TickCount and timer channel 0 together, figures over counts, the
// marks and the notice, and the timer put back on every way out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/kolvex.h"
#include "bench/precise_timing.h"
#include "bench/result_lines.h"
#include "measure_fixture.h"
#include "platform/virtual/programs.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/click_clock.h"
#include "tests/support/files.h"

namespace {

using measure::KolvexTest;

constexpr uint64_t CountsPerTick = pc::TimerCountsPerTick;
constexpr uint64_t CountsPerDay = pc::TicksPerDay * CountsPerTick;

// A scripted time in timer counts that both TickCount and channel 0 follow.
// Each tick read returns the tick of the time and moves the time on by
// readStep at the next reading; the first reading after a click (a change of
// the port-61h log) adds clickCounts, the length of the click. The first
// latch after click n starts that test's precise interval, and work[n]
// counts pass before the second tick read after it, the first of the end
// reading. A precise test thus lasts work[n] + 2 * readStep counts (the two
// reads between its latches), so durationFor gives the work for a wanted
// length.
struct CountClock {
    uint64_t time = 0;
    uint32_t readStep = 4;
    uint32_t clickCounts = 4096;
    std::vector<uint64_t> work;  // by click, 0 the first click of the run
    size_t clicks = 0;
    testsupport::ClickWatch watch;
    int latchesSinceClick = 0;
    int readsAfterStart = 0;
    uint64_t pending = 0;

    uint64_t durationFor(uint64_t counts) const { return counts - 2 * readStep; }

    void event(vpc::VirtualPc& pc) {
        time += pending;
        pending = 0;
        if (watch.clicked(pc)) {
            time += clickCounts;
            latchesSinceClick = 0;
            ++clicks;
        }
    }
    void apply(vpc::VirtualPc& pc) {
        time %= CountsPerDay;
        pc.setTickCount(static_cast<uint32_t>(time / CountsPerTick));
        pc.setTimerPhase(static_cast<uint16_t>(time % CountsPerTick));
    }
    void install(vpc::Config& config) {
        config.ticks.mode = vpc::TickSource::Mode::Scripted;
        config.ticks.advancePerRead = 0;
        config.ticks.start = static_cast<uint32_t>(time / CountsPerTick);
        config.ticks.onRead = [this](vpc::VirtualPc& pc) {
            event(pc);
            if (latchesSinceClick == 1 && ++readsAfterStart == 2 && clicks >= 1 && clicks - 1 < work.size())
                time += work[clicks - 1];
            apply(pc);
            pending = readStep;
        };
        config.ticks.onLatch = [this](vpc::VirtualPc& pc) {
            event(pc);
            if (++latchesSinceClick == 1) readsAfterStart = 0;
            apply(pc);
        };
    }
};

// A result line with a precise figure, '=' in position 0 of its rate text.
std::string preciseLine(bench::Line line, const std::string& figure) {
    EXPECT_EQ(figure.size(), 9u) << figure;
    return std::string(bench::ResultLines[line].label, bench::LabelLength) + '\0' + "=" + figure + " kBytes/Sec" +
           '\0';
}

const std::vector<vpc::PortWrite> SetMode2 = {{pc::TimerControlPort, 0x34}, {pc::TimerChannel0Port, 0}, {pc::TimerChannel0Port, 0}};
const std::vector<vpc::PortWrite> SetMode3 = {{pc::TimerControlPort, 0x36}, {pc::TimerChannel0Port, 0}, {pc::TimerChannel0Port, 0}};

bool samePorts(const std::vector<vpc::PortWrite>& got, size_t from, const std::vector<vpc::PortWrite>& want) {
    if (got.size() < from + want.size()) return false;
    for (size_t i = 0; i < want.size(); ++i)
        if (got[from + i].port != want[i].port || got[from + i].value != want[i].value) return false;
    return true;
}

// ---- the environment block and the switch -------------------------------------

TEST(Environment, LaidOutAsDosBuildsIt) {
    vpc::Config config;
    config.environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "KOLVEX=precise"};
    vpc::VirtualPc pc(config);
    std::string block;
    uint16_t seg = 0;
    vpc::run(
        pc, "",
        [&] {
            seg = pc::dosEnvironmentSegment();
            for (uint16_t off = 0; off < 80; ++off) block += static_cast<char>(pc::peek8(seg, off));
        },
        "KOLVEX.EXE");
    EXPECT_EQ(seg, pc.byteAt(0x0FF0, 0x2C) | pc.byteAt(0x0FF0, 0x2D) << 8);
    const std::string expected = std::string("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\DOS\0KOLVEX=precise\0\0", 51) +
                                 std::string("\x01\x00", 2) + std::string("C:\\KOLVEX.EXE\0", 14);
    EXPECT_EQ(block.substr(0, expected.size()), expected);
}

TEST(Environment, PreciseOnlyForKolvexEqualsPreciseInAnyCase) {
    struct Case {
        std::vector<std::string> environment;
        bool precise;
    };
    // Long strings ahead of the switch: about 30 KiB, near the 32 KiB DOS gives.
    std::vector<std::string> longEnvironment;
    for (int i = 0; i < 300; ++i) longEnvironment.push_back("V" + std::to_string(i) + "=" + std::string(96, 'x'));
    std::vector<std::string> longThenPrecise = longEnvironment;
    longThenPrecise.push_back("KOLVEX=PRECISE");
    std::vector<std::string> tooLong = longEnvironment;
    for (int i = 0; i < 40; ++i) tooLong.push_back("W" + std::to_string(i) + "=" + std::string(96, 'y'));
    tooLong.push_back("KOLVEX=PRECISE");  // no room left for it in the block
    const Case cases[] = {
        {{}, false},
        {{"KOLVEX=precise"}, true},
        {{"KOLVEX=PRECISE"}, true},
        {{"PATH=C:\\", "KOLVEX=PreCise", "PROMPT=$P$G"}, true},
        {{"KOLVEX=FAST"}, false},
        {{"KOLVEX="}, false},
        {{"KOLVEX=PRECISE2"}, false},
        {{"KOLVEX=PRECIS"}, false},
        {{"XKOLVEX=PRECISE"}, false},
        {{"KOLVEXX=PRECISE"}, false},
        {{"PRECISE=KOLVEX"}, false},
        {longThenPrecise, true},
        {tooLong, false},
        {{"", "KOLVEX=PRECISE"}, true},              // an empty string in the list is none
        {{"KOLVEX_X=1", "KOLVEX=PRECISE"}, true},    // a longer name is another variable
        {{"KOLVEX_X=PRECISE"}, false},
    };
    for (const Case& c : cases) {
        vpc::Config config;
        config.environment = c.environment;
        vpc::VirtualPc pc(config);
        bool precise = !c.precise;
        vpc::run(pc, "", [&] { precise = bench::preciseRequested(); });
        EXPECT_EQ(precise, c.precise) << (c.environment.empty() ? "(none)" : c.environment.back())
                                      << " after " << c.environment.size() << " strings";
    }
}

// The block filled to its last byte: strings, the empty one, the count and
// the program's path end exactly at 32 KiB, and the last string, the
// switch, is still there; a byte more and it is left out.
TEST(Environment, FilledToItsLastByte) {
    const std::string path = "C:\\KOLVEX.EXE";
    const size_t tail = 1 + 2 + path.size() + 1;  // empty string, count, path and its NUL
    for (size_t over : {0, 1}) {
        SCOPED_TRACE(over);
        std::vector<std::string> environment;
        size_t room = vpc::EnvironmentBytes - tail - (sizeof "KOLVEX=PRECISE") + over;
        for (int i = 0; room > 0; ++i) {
            std::string name = "V" + std::to_string(i) + "=";
            size_t length = room > 400 ? 200 : room - 1;  // the last one takes what is left
            environment.push_back(name + std::string(length - name.size(), 'x'));
            room -= length + 1;
        }
        environment.push_back("KOLVEX=PRECISE");
        vpc::Config config;
        config.environment = environment;
        vpc::VirtualPc pc(config);
        bool precise = false;
        std::string end;
        vpc::run(
            pc, "",
            [&] {
                precise = bench::preciseRequested();
                const uint16_t seg = pc::dosEnvironmentSegment();
                for (uint32_t off = vpc::EnvironmentBytes - tail; off < vpc::EnvironmentBytes; ++off)
                    end += static_cast<char>(pc::peek8(seg, static_cast<uint16_t>(off)));
            },
            "KOLVEX.EXE");
        EXPECT_EQ(precise, over == 0);
        if (over == 0) EXPECT_EQ(end, std::string("\0\x01\0", 3) + path + '\0');
    }
}

// ---- the clock -------------------------------------------------------------------

// TickCount by tick read and channel 0's counts into the tick by latch, as
// lists (the last value stays).
struct ReadScript {
    std::vector<uint32_t> ticks;
    std::vector<uint16_t> phases;
    size_t reads = 0, latches = 0;
    void install(vpc::Config& config) {
        config.ticks.advancePerRead = 0;
        config.ticks.onRead = [this](vpc::VirtualPc& pc) {
            pc.setTickCount(ticks[std::min(reads++, ticks.size() - 1)]);
        };
        config.ticks.onLatch = [this](vpc::VirtualPc& pc) {
            pc.setTimerPhase(phases[std::min(latches++, phases.size() - 1)]);
        };
    }
};

TEST(Clock, ReadsTickAndCountAsOneTimeAcrossTheEdge) {
    struct Case {
        const char* what;
        std::vector<uint32_t> ticks;
        std::vector<uint16_t> phases;
        bench::ClockReading expected;
        bool waited;
    };
    const Case cases[] = {
        {"mid-tick", {100, 100}, {30000}, {100, 30000}, false},
        {"IRQ 0 served between the tick reads: read again", {100, 101, 101, 101}, {65000, 3000}, {101, 3000}, false},
        // The count wrapped before the latch, IRQ 0 not yet served: the
        // reading waits until the count leaves the zone; by then TickCount
        // has moved, and the reading belongs to the new tick.
        {"wrap before IRQ 0", {100, 100, 100, 101, 101}, {100, 900, 1800, 2100}, {101, 100}, true},
        // Early in a tick whose IRQ 0 was served before the first read.
        {"early in a served tick", {101, 101, 101}, {100, 1500, 2100}, {101, 100}, true},
        {"wrap before IRQ 0 at midnight", {pc::TicksPerDay - 1, pc::TicksPerDay - 1, 0},
         {50, 3000}, {0, 50}, true},
        // A count that never runs: the tick alone once two ticks went by.
        {"stuck count", {7, 7, 7, 8, 9}, {0}, {9, 0}, true},
    };
    for (const Case& c : cases) {
        vpc::Config config;
        ReadScript script{c.ticks, c.phases};
        script.install(config);
        vpc::VirtualPc pc(config);
        bench::ClockReading got{};
        bool waited = false;
        vpc::run(pc, "", [&] {
            pc::portOut(pc::TimerControlPort, 0x34);  // mode 2, as the precise mode sets it
            pc::portOut(pc::TimerChannel0Port, 0);
            pc::portOut(pc::TimerChannel0Port, 0);
            got = bench::readClock(&waited);
        });
        EXPECT_EQ(got.ticks, c.expected.ticks) << c.what;
        EXPECT_EQ(got.counts, c.expected.counts) << c.what;
        EXPECT_EQ(waited, c.waited) << c.what;
    }
}

// With a running tick source, channel 0's count comes from the source's own
// time: readings run forward across tick edges and within a tick, never
// back, and TickCount never lags the reading it belongs to. The readings go
// on until enough of both kinds are in, however a loaded machine spaces
// them; the limit in ticks only ends a clock that does not move.
TEST(Clock, LiveSourcesRunForwardAcrossEdges) {
    constexpr size_t EdgesWanted = 3, WithinWanted = 10;
    for (auto mode : {vpc::TickSource::Mode::Timer, vpc::TickSource::Mode::HostClock}) {
        SCOPED_TRACE(mode == vpc::TickSource::Mode::Timer ? "timer" : "host clock");
        vpc::Config config;
        config.ticks.mode = mode;
        config.ticks.period = std::chrono::milliseconds(2);
        vpc::VirtualPc pc(config);
        std::vector<bench::ClockReading> readings;
        size_t edges = 0, within = 0;  // consecutive readings on another tick, on the same one
        bool behind = false;
        vpc::run(pc, "", [&] {
            pc::portOut(pc::TimerControlPort, 0x34);
            pc::portOut(pc::TimerChannel0Port, 0);
            pc::portOut(pc::TimerChannel0Port, 0);
            const uint32_t first = pc::readTickCount();
            while ((edges < EdgesWanted || within < WithinWanted) &&
                   bench::elapsedTicks(first, pc::readTickCount()) < 2000) {
                readings.push_back(bench::readClock(nullptr));
                if (readings.size() > 1) {
                    const bool edge = readings.back().ticks != readings[readings.size() - 2].ticks;
                    edges += edge;
                    within += !edge;
                }
                // A count read earlier than its reading would show as a
                // whole day gone by.
                behind = behind || bench::elapsedTicks(readings.back().ticks, pc::readTickCount()) > 1000;
            }
        });
        EXPECT_GE(edges, EdgesWanted);
        EXPECT_GE(within, WithinWanted);
        uint64_t last = 0;
        for (size_t i = 1; i < readings.size(); ++i) {
            const uint64_t since = bench::elapsedCounts(readings[0], readings[i]);
            EXPECT_GE(since, last) << "reading " << i << ": " << readings[i - 1].ticks << ":" << readings[i - 1].counts
                                   << " then " << readings[i].ticks << ":" << readings[i].counts;
            last = since;
        }
        EXPECT_FALSE(behind);
    }
}

TEST(Clock, ElapsedCountsAcrossTicksAndMidnight) {
    struct Case {
        bench::ClockReading from, to;
        uint64_t counts;
    };
    const Case cases[] = {
        {{100, 1000}, {100, 33768}, 32768},
        {{100, 60000}, {101, 10000}, 15536},        // across one edge
        {{100, 0}, {102, 32768}, 163840},           // 2.5 ticks
        {{pc::TicksPerDay - 1, 60000}, {0, 5536}, 11072},  // across midnight
        {{pc::TicksPerDay - 2, 100}, {1, 100}, 3 * CountsPerTick},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bench::elapsedCounts(c.from, c.to), c.counts) << c.from.ticks << ":" << c.from.counts;
}

TEST(Clock, RatesOverCountsInKilobytesPerSecond) {
    struct Case {
        uint32_t numerator;
        uint64_t counts;
        uint32_t rate;
    };
    const Case cases[] = {
        {36400, 32768, 72800},   // half a tick: twice the numerator
        {36400, 163840, 14560},  // 2.5 ticks: numerator / 2.5
        {36400, 65536, 36400},   // one tick: the tick figure
        {18200, 65536 * 10, 1820},
        {145600, 10, 954204160},
        {72800, 300, 15903402},  // 72800 * 65536 / 300, the fraction dropped
        {491400, 1, 0xFFFFFFFFu},  // wider than 32 bits: held
        {491400, 0, 0xFFFFFFFFu},  // no count passed: as one count
        {54600, 65536ull * 0x100000, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(bench::countsRate(c.numerator, c.counts), c.rate) << c.numerator << "/" << c.counts;
}

TEST(Clock, FiguresAboveTenMillionWithoutSeparators) {
    struct Case {
        uint32_t quotient;
        const char* positions1to9;
    };
    const Case cases[] = {
        {9999999, "9,999,999"},
        {10000000, " 10000000"},
        {15903402, " 15903402"},
        {954204160, "954204160"},
        {999999999, "999999999"},
        {1000000000, "999999999"},  // held, never cut
        {0xFFFFFFFFu, "999999999"},
        {364033, "  364,033"},
    };
    bench::KolvexMemory memory{};
    bench::Kolvex k(memory);
    for (const Case& c : cases) {
        bench::setRateDigits(k, c.quotient);
        EXPECT_EQ(std::string(k.RateText + 1, 9), c.positions1to9) << c.quotient;
    }
}

// ---- timed tests ------------------------------------------------------------------

class PreciseTimingTest : public KolvexTest {};

TEST_F(PreciseTimingTest, TestsSpanningATickEdgeAndMidnight) {
    struct Case {
        uint64_t start;  // the time at the start, in counts
        uint64_t counts;  // the work's length
        const char* figure;
    };
    const Case cases[] = {
        {1000 * CountsPerTick, 32768, "   72,800"},                   // within a tick
        {1000 * CountsPerTick + 50000, 65536 + 20000, "   27,888"},   // across an edge
        {(pc::TicksPerDay - 1) * CountsPerTick, 163840, "   14,560"},  // across midnight
    };
    for (const Case& c : cases) {
        freshState();
        CountClock clock;
        clock.time = c.start;
        clock.work = {clock.durationFor(c.counts)};
        clock.install(config);
        config.environment = {"KOLVEX=PRECISE"};
        run([&](bench::Kolvex& kv) {
            bench::startTimingMode(kv);
            bench::runTimedTest(kv, bench::Video8, [] {});
        });
        EXPECT_EQ(k->groupCounts, c.counts) << c.start;
        EXPECT_EQ(k->totalCounts, c.counts) << c.start;
        EXPECT_EQ(cells(15, 10, 66), preciseLine(bench::Video8, c.figure)) << c.start;
    }
}

// A whole titled run with KOLVEX=precise: every transfer and composite
// figure over its own scripted counts, marked '=', the precise notice, and
// channel 0 set at the start and put back at the end.
TEST(PreciseRun, WholeRunRecordsPreciseFigures) {
    const testsupport::ScratchDir dir("kolvex_precise_run");
    vpc::Config config;
    config.drives['C'] = dir.path();
    config.environment = {"PATH=C:\\DOS", "KOLVEX=precise"};
    for (char ch : std::string("Precise")) config.keys.push_back(static_cast<uint8_t>(ch));
    config.keys.push_back(0x0D);
    config.keys.push_back('x');
    CountClock clock;
    clock.time = 1000 * CountsPerTick;
    // Clicks: title entry, then lines 1, 2, 4, 5 and 7 to 11.
    const uint64_t lengths[] = {32768, 163840, 65536, 100000, 6553, 1000, 300, 10, 200000};
    clock.work.push_back(0);
    for (uint64_t length : lengths) clock.work.push_back(clock.durationFor(length));
    clock.install(config);

    auto pc = std::make_unique<vpc::VirtualPc>(config);
    const vpc::KolvexRun run = vpc::runKolvex(*pc, "");
    EXPECT_EQ(run.result.level, 0);
    EXPECT_EQ(run.state->clock, bench::TransferClock::TimerChip);

    const std::string record = testsupport::readBytes(dir / "KOLVEX.RPT");
    ASSERT_GT(record.size(), 2052u);
    const size_t t = record.size() - 2052;
    auto row = [&](int r, int first, int last) { return record.substr(t + 82 * r + first, last - first + 1); };
    struct Expected {
        bench::Line line;
        const char* figure;
    };
    const Expected expected[] = {
        {bench::AlgorithmWrite, "   36,400"},   {bench::AlgorithmRead, "   14,560"},
        {bench::AlgorithmComposite, "   18,200"}, {bench::BufferedWrite, "   36,400"},
        {bench::BufferedRead, "   23,855"},    {bench::BufferedComposite, "   28,821"},
        {bench::Video8, "  364,033"},          {bench::Video16, "4,771,020"},
        {bench::Video32, " 15903402"},         {bench::RamToRam32, "954204160"},
        {bench::VideoToVideo8, "   11,927"},   {bench::RamVideoComposite, "  114,763"},
        {bench::BusComposite, "   56,498"},
    };
    for (const Expected& e : expected) {
        const pc::CellPos pos = bench::ResultLines[e.line].pos;
        EXPECT_EQ(row(pos.row, 10, 66), preciseLine(e.line, e.figure)) << "line " << e.line + 1;
    }
    EXPECT_EQ(row(24, 27, 56), "Precise timings: 1/1193182 sec");
    // The instruction rate keeps its own form.
    EXPECT_EQ(row(21, 29, 29), "\x10");

    const auto& writes = pc->records.timerWrites;
    ASSERT_GE(writes.size(), 6u);
    EXPECT_TRUE(samePorts(writes, 0, SetMode2));
    EXPECT_TRUE(samePorts(writes, writes.size() - 3, SetMode3));
    for (size_t i = 3; i + 3 < writes.size(); ++i) {
        EXPECT_EQ(writes[i].port, pc::TimerControlPort) << i;  // only latches in between
        EXPECT_EQ(writes[i].value, 0x00) << i;
    }
}

// The default run, and any value but PRECISE, never touch the timer and
// keep the tick figures and the notice of the default run.
TEST(PreciseRun, OtherValuesKeepTheDefaultRun) {
    const testsupport::ScratchDir dir("kolvex_precise_off");
    for (const char* value : {"", "KOLVEX=FAST", "KOLVEX=PRECISE "}) {
        vpc::Config config;
        config.drives['C'] = dir.path();
        if (*value) config.environment = {value};
        config.keys = {0x1B, 'x'};
        vpc::VirtualPc pc(config);
        const vpc::KolvexRun run = vpc::runKolvex(pc, "");
        EXPECT_EQ(run.result.level, 0) << value;
        EXPECT_EQ(run.state->clock, bench::TransferClock::Ticks) << value;
        EXPECT_TRUE(pc.records.timerWrites.empty()) << value;
        EXPECT_EQ(std::string(run.state->panel.Notice), "Disk, RAM and video throughput") << value;
        EXPECT_EQ(run.state->RateText[0], '\x10') << value;  // the instruction rate was the last
    }
}

// Every way out through terminate puts channel 0 back as the BIOS had it;
// a failure before the mode was set writes nothing to the timer.
TEST(PreciseRun, TimerPutBackOnEveryWayOut) {
    const testsupport::ScratchDir dir("kolvex_precise_exit");
    struct Case {
        const char* what;
        std::function<void(vpc::Config&)> prepare;
        uint8_t level;
        bool timerSet;
    };
    const Case cases[] = {
        {"normal end", [](vpc::Config&) {}, 0, true},
        {"DOS too old", [](vpc::Config& c) { c.dosMajor = 5; }, 99, true},
        {"create of the test file denied", [](vpc::Config& c) { c.faults.calls.push_back({0x3C, 1, 5}); }, 5, true},
        {"short write, disk full", [](vpc::Config& c) { c.faults.driveRoom['C'] = 100000; }, 103, true},
        {"report write fails", [](vpc::Config& c) { c.faults.calls.push_back({0x40, 2100, 29}); }, 29, true},
        {"memory resize fails first", [](vpc::Config& c) { c.faults.calls.push_back({0x4A, 1, 8}); }, 8, false},
    };
    for (const Case& c : cases) {
        dir.clear();
        vpc::Config config;
        config.drives['C'] = dir.path();
        config.environment = {"KOLVEX=PRECISE"};
        config.keys = {'T', 0x0D, 'x'};
        CountClock clock;
        clock.readStep = 16384;
        clock.install(config);
        c.prepare(config);
        vpc::VirtualPc pc(config);
        const vpc::KolvexRun run = vpc::runKolvex(pc, "");
        EXPECT_EQ(run.result.level, c.level) << c.what;
        const auto& writes = pc.records.timerWrites;
        if (!c.timerSet) {
            EXPECT_TRUE(writes.empty()) << c.what;
            continue;
        }
        EXPECT_TRUE(samePorts(writes, 0, SetMode2)) << c.what;
        EXPECT_TRUE(samePorts(writes, writes.size() - 3, SetMode3)) << c.what;
        EXPECT_FALSE(run.state->timerSet) << c.what;
    }

    // A full frame stack: 95, and the timer back as well.
    vpc::Config config;
    config.environment = {"KOLVEX=precise"};
    vpc::VirtualPc pc(config);
    bench::KolvexMemory memory{};
    bench::Kolvex k(memory);
    const vpc::RunResult result = vpc::run(pc, "", [&] {
        bench::startTimingMode(k);
        for (int i = 0; i < lib::FrameCount; ++i) lib::pushFrame(k.rt, 1);
        lib::wordToDigits(k.rt, 42);
    });
    EXPECT_EQ(result.level, 95);
    const auto& writes = pc.records.timerWrites;
    ASSERT_EQ(writes.size(), 6u);
    EXPECT_TRUE(samePorts(writes, 0, SetMode2));
    EXPECT_TRUE(samePorts(writes, 3, SetMode3));
}

}  // namespace
