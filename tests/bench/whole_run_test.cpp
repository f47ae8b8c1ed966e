// A whole run of Kolvex on the virtual PC with a typed title and a scripted
// clock, checked against the report record it must append.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/virtual/programs.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/click_clock.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

constexpr char Title[] = "Virtual 486DX2-66 / drive C: 12 mSec";

std::string readFile(const fs::path& path) {
    std::optional<std::string> bytes = testsupport::fileBytes(path);
    EXPECT_TRUE(bytes) << path;
    return bytes.value_or(std::string());
}

// One tick per read; after each click the first read jumps by the next
// extra, so the timed tests take 2 + extra ticks. From the click of lines
// 12 to 14 on, the count moves once every 9120 reads, which lets the
// instruction-rate window run 145920 passes, and the DOS clock moves on to
// the stop time.
testsupport::ClickClock runClock() {
    testsupport::ClickClock clock;
    // Clicks: title entry, lines 1, 2, 4, 5, then lines 7 to 11.
    clock.extras = {0, 8, 28, 18, 8, 2, 1, 3, 0, 4};
    clock.slowFrom = clock.extras.size();
    clock.readsPerTick = 9120;
    clock.atClick = [](vpc::VirtualPc& pc, size_t click) {
        if (click == 10) pc.config().time = {13, 6, 2, 0};
    };
    return clock;
}

class WholeRun : public ::testing::Test {
protected:
    void SetUp() override {
        config.drives['C'] = dir.path();
        config.currentDrive = 2;
        config.date = {2024, 2, 29, 4};
        config.time = {13, 5, 9, 0};
    }

    testsupport::ScratchDir dir{"kolvex_whole_run"};
    vpc::Config config;
};

TEST_F(WholeRun, TypedTitleAndScriptedTicksAppendTheExpectedRecord) {
    testsupport::ClickClock clock = runClock();
    clock.install(config);
    for (const char* ch = Title; *ch; ++ch) config.keys.push_back(static_cast<uint8_t>(*ch));
    config.keys.push_back(0x0D);  // Enter: the title is taken
    config.keys.push_back('x');   // the closing key

    auto pc = std::make_unique<vpc::VirtualPc>(config);
    const vpc::KolvexRun run = vpc::runKolvex(*pc, "");
    EXPECT_EQ(run.result.level, 0);
    EXPECT_FALSE(run.result.inputEnded);
    EXPECT_EQ(pc->records.exitLevel, std::optional<uint8_t>(0));
    EXPECT_TRUE(pc->records.hookCalls.empty());
    EXPECT_GT(clock.clicks, clock.slowFrom) << "the instruction-rate window never opened";

    const std::string expected = readFile(fs::path(KOLVEX_SOURCE_DIR) / "tests/bench/fixtures/whole_run.rpt");
    ASSERT_EQ(expected.size(), sizeof Title - 1 + 3 + 4 + 2052);
    const std::string written = readFile(dir / "KOLVEX.RPT");
    ASSERT_EQ(written.size(), expected.size());
    // Row by row, so that a difference names its row.
    const size_t t = sizeof Title - 1 + 3 + 4;
    EXPECT_EQ(written.substr(0, t), expected.substr(0, t));
    for (int row = 0; row < 25; ++row)
        EXPECT_EQ(written.substr(t + 82 * row, 82), expected.substr(t + 82 * row, 82)) << "row " << row;
    EXPECT_TRUE(written == expected);
    // Only the report is left: the test file went at the end of each disk test.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // A second run that bypasses the title leaves the record as it was.
    vpc::Config bypass = config;
    bypass.ticks = {};  // one tick per read
    bypass.keys = {0x1B, 'x'};  // Escape on an empty title, then the closing key
    auto second = std::make_unique<vpc::VirtualPc>(bypass);
    const vpc::KolvexRun skipped = vpc::runKolvex(*second, "");
    EXPECT_EQ(skipped.result.level, 0);
    EXPECT_TRUE(skipped.state->ReportSkipped);
    EXPECT_TRUE(readFile(dir / "KOLVEX.RPT") == expected);
    for (const vpc::FileCall& call : second->records.fileCalls) EXPECT_NE(call.path, "Kolvex.Rpt");
}

}  // namespace
