// Several runs of one machine read as one (--group): a report file of eight
// runs that Kolvex writes on the virtual PC with scripted ticks, so that
// every figure, and so every median, extreme and spread, is known:
// fixtures/groups.Rpt. Five runs of "Rig A" (one typed "Rig A " with a
// trailing blank), two of "Rig B" on two DOS versions, and one of "rig a",
// which is another title.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/virtual/programs.h"
#include "tests/report/fixture_files.h"
#include "tests/support/click_clock.h"
#include "tests/support/files.h"
#include "tools/report/report_output.h"

namespace {

using namespace report;

// ---- the fixture -----------------------------------------------------------

// One run: its title as typed, its DOS version and the ticks of its nine
// timed tests in running order (lines 1, 2, 4, 5, 7, 8, 9, 10, 11).
struct ScriptedRun {
    const char* title;
    uint8_t dosMajor, dosMinor;
    uint32_t ticks[9];
};

const ScriptedRun FixtureRuns[] = {
    {"Rig A", 6, 22, {12, 20, 1, 1, 2, 4, 3, 5, 8}},
    {"Rig B", 6, 22, {10, 30, 20, 10, 2, 3, 4, 2, 6}},
    {"Rig A ", 6, 22, {10, 20, 2, 1, 3, 4, 3, 6, 9}},
    {"Rig A", 6, 22, {14, 20, 1, 2, 4, 4, 3, 5, 10}},
    {"Rig B", 7, 10, {15, 30, 20, 12, 2, 3, 4, 2, 7}},
    {"Rig A", 6, 22, {11, 20, 3, 1, 5, 4, 3, 6, 11}},
    {"rig a", 6, 22, {10, 30, 20, 10, 2, 3, 4, 2, 6}},
    {"Rig A", 6, 22, {13, 20, 4, 3, 6, 4, 3, 5, 12}},
};

// The clock of virtual_runs_test.cpp: a test lasts its ticks exactly; from
// the instruction rate's click on a tick lasts 3000 reads, and the stop time
// is set there.
testsupport::ClickClock runClock(const ScriptedRun& run, pc::DosTime stop) {
    testsupport::ClickClock clock;
    clock.extras.push_back(0);
    for (uint32_t ticks : run.ticks) clock.extras.push_back(ticks - 2);
    clock.slowFrom = clock.extras.size();
    clock.readsPerTick = 3000;
    clock.atClick = [stop](vpc::VirtualPc& pc, size_t click) {
        if (click == 10) pc.config().time = stop;
    };
    return clock;
}

// The report file of the runs, one after the other, two minutes apart.
std::string makeFixture() {
    testsupport::ScratchDir root("kolvex-group-runs");
    uint8_t minute = 5;
    for (const ScriptedRun& run : FixtureRuns) {
        vpc::Config config;
        config.drives['C'] = root.path();
        config.currentDrive = 2;
        config.dosMajor = run.dosMajor;
        config.dosMinor = run.dosMinor;
        config.date = {2024, 2, 29, 4};
        config.time = {13, minute, 9, 0};
        const std::string keys = std::string(run.title) + "\r ";
        config.keys.assign(keys.begin(), keys.end());
        testsupport::ClickClock clock = runClock(run, {13, static_cast<uint8_t>(minute + 1), 41, 0});
        clock.install(config);
        vpc::VirtualPc pc(config);
        EXPECT_EQ(vpc::runKolvex(pc, "").result.level, 0) << run.title;
        minute = static_cast<uint8_t>(minute + 2);
    }
    return testsupport::readBytes(root / "KOLVEX.RPT");
}

// The fixture is what Kolvex writes for those runs today, byte for byte.
// KOLVEX_WRITE_FIXTURES=1 writes it again (after a change of Kolvex's
// records that is meant).
TEST(GroupFixture, IsWhatKolvexWritesOnTheVirtualPc) {
    const std::string made = makeFixture();
    const std::string path = std::string(REPORT_FIXTURES) + "/groups.Rpt";
    if (std::getenv("KOLVEX_WRITE_FIXTURES")) testsupport::writeBytes(path, made);
    ASSERT_EQ(made.size(), fixtureBytes("groups.Rpt").size());
    EXPECT_TRUE(made == fixtureBytes("groups.Rpt")) << "the records Kolvex writes are not " << path;
}

}  // namespace
