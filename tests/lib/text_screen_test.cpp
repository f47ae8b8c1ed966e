// Direct stores into the colour text memory: positions, wrapping, the
// ExtraLines shift, the NUL stop and the highlight.
#include <gtest/gtest.h>

#include <string>

#include "lib/runtime.h"
#include "platform/virtual/virtual_pc.h"

namespace {

using lib::FieldRecord;
using lib::FieldTableEnd;
// ORed into a record's last member, which also holds the character count: 6 | Hi asks for up to
// six characters, highlighted.
constexpr uint8_t Hi = lib::FieldHighlight;

void endRun(lib::Runtime&, uint8_t level) { pc::dosExit(level); }

// Each test draws inside run() and then reads the cells back from the machine, which outlives the
// run. SetUp replaces the machine but keeps rt.
struct Screen : ::testing::Test {
    vpc::Config config;
    std::unique_ptr<vpc::VirtualPc> machine;
    lib::Runtime rt;

    // A 50-row screen of '.' in attribute 13h, so every store shows.
    void SetUp() override {
        config.rows = 50;
        machine = std::make_unique<vpc::VirtualPc>(config);
        for (int r = 0; r < 50; ++r)
            for (int c = 0; c < 80; ++c) machine->setCell(r, c, '.', 0x13);
        rt.exitPath = endRun;
    }
    // The exit with level 0 comes after the body, so a body that leaves early through endRun with
    // another level fails here. The frame stack must also be back at 0, so a body may leave no
    // entry on it.
    void run(const std::function<void()>& body) {
        const auto result = vpc::run(*machine, "", [&] {
            body();
            pc::dosExit(0);
        });
        ASSERT_EQ(result.level, 0);
        EXPECT_EQ(rt.FrameStack.top, 0);
    }
    std::string chars(int row, int col, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(machine->charAt(row, col + i));
        return s;
    }
    int cellsChanged() {
        int n = 0;
        // A cell counts once even if both its character and its attribute differ.
        for (int r = 0; r < 50; ++r)
            for (int c = 0; c < 80; ++c) n += machine->charAt(r, c) != '.' || machine->attrAt(r, c) != 0x13;
        return n;
    }
};

TEST_F(Screen, CellOffsetIsRowTimes80PlusColumnTimesTwo) {
    EXPECT_EQ(lib::cellOffset({0, 0}), 0);
    EXPECT_EQ(lib::cellOffset({0, 79}), 158);
    EXPECT_EQ(lib::cellOffset({1, 0}), 160);
    // Two bytes per cell: (24 * 80 + 79) * 2 = 3998.
    EXPECT_EQ(lib::cellOffset({24, 79}), 3998);
    EXPECT_EQ(lib::cellOffset({49, 79}), 7998);
}

TEST_F(Screen, WriteStringAttrWrapsToTheNextRowAndSkipsTheNul) {
    run([&] {
        // Column 75 leaves five cells in row 23; offsets simply run on, so F lands at column 0 of
        // row 24.
        lib::writeStringAttr(lib::cellOffset({23, 75}), "ABCDEFGH", 0x4E);
        lib::writeStringAttr(lib::cellOffset({5, 5}), "", 0x70);
    });
    EXPECT_EQ(chars(23, 75, 5), "ABCDE");
    EXPECT_EQ(chars(24, 0, 3), "FGH");
    for (int c = 75; c < 80; ++c) EXPECT_EQ(machine->attrAt(23, c), 0x4E);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(machine->attrAt(24, c), 0x4E);
    EXPECT_EQ(machine->charAt(24, 3), '.');
    EXPECT_EQ(machine->attrAt(24, 3), 0x13);
    // Eight letters and no more: the empty string at row 5 stored nothing either.
    EXPECT_EQ(cellsChanged(), 8);
}

TEST_F(Screen, BottomRowsMoveDownByExtraLines) {
    // The literals join without a NUL between them, so the fields start at offsets 0, 6 and 11,
    // the third member of each record.
    static const char text[] = "BOTTOM" "UPPER" "SHIFT";
    static const FieldRecord table[] = {
        {24, 3, 0, 6}, {21, 10, 6, 5}, {22, 0, 11, 5}, {FieldTableEnd, 0, 0, 0}};
    const struct {
        uint8_t extra;
        int row24, row22;
    } cases[] = {{0, 24, 22}, {18, 42, 40}, {25, 49, 47}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.extra));
        // A fresh screen for each case; otherwise the cells drawn by the case before would add to
        // cellsChanged().
        SetUp();
        run([&] { lib::drawFieldTable(rt, table, text, c.extra); });
        EXPECT_EQ(chars(c.row24, 3, 6), "BOTTOM");
        EXPECT_EQ(chars(21, 10, 5), "UPPER");
        EXPECT_EQ(chars(c.row22, 0, 5), "SHIFT");
        EXPECT_EQ(cellsChanged(), 16);  // nothing else, and no attribute touched
        EXPECT_EQ(machine->attrAt(c.row24, 3), 0x13);
    }
}

TEST_F(Screen, FieldStopsAtNulOrCountWhicheverComesFirst) {
    // The NUL sits at offset 3 and the digits start at 7, after xyz.
    static const char text[] = "abc\0xyz" "0123456789";
    static const FieldRecord table[] = {
        {1, 0, 0, 6 | Hi},  // three characters, then the NUL
        {2, 0, 7, 4},       // four of ten
        {3, 0, 7, 0 | Hi},  // count 0 draws nothing
        {FieldTableEnd, 0, 0, 0}};
    run([&] { lib::drawFieldTable(rt, table, text, 0); });
    EXPECT_EQ(chars(1, 0, 4), "abc.");
    EXPECT_EQ(machine->attrAt(1, 2), 0x1B);
    EXPECT_EQ(machine->attrAt(1, 3), 0x13);  // not highlighted past the NUL
    EXPECT_EQ(chars(2, 0, 5), "0123.");
    EXPECT_EQ(cellsChanged(), 7);
}

TEST_F(Screen, HighlightOrs08hIntoTheCellsItWrites) {
    static const char text[] = "Kolvex Benchmark";
    // A plain field, then one that brightens a part of the same text.
    static const FieldRecord table[] = {
        {4, 0, 0, 16}, {4, 7, 7, 9 | Hi}, {FieldTableEnd, 0, 0, 0}};
    // Tells an OR from an addition or a toggle: 1Fh must stay 1Fh, and 70h must become 78h with
    // its upper bits kept.
    machine->setCell(4, 8, '.', 0x1F);  // bit 3 already set
    machine->setCell(4, 9, '.', 0x70);
    run([&] { lib::drawFieldTable(rt, table, text, 0); });
    EXPECT_EQ(chars(4, 0, 16), "Kolvex Benchmark");
    for (int c = 0; c < 7; ++c) EXPECT_EQ(machine->attrAt(4, c), 0x13) << c;
    EXPECT_EQ(machine->attrAt(4, 7), 0x1B);
    EXPECT_EQ(machine->attrAt(4, 8), 0x1F);
    EXPECT_EQ(machine->attrAt(4, 9), 0x78);
    for (int c = 10; c < 16; ++c) EXPECT_EQ(machine->attrAt(4, c), 0x1B) << c;
    EXPECT_EQ(machine->attrAt(4, 16), 0x13);
}

TEST_F(Screen, EmptyTableDrawsNothing) {
    // The end mark carries a count of 5, which must not be drawn.
    static const FieldRecord table[] = {{FieldTableEnd, 0, 0, 5}};
    run([&] { lib::drawFieldTable(rt, table, "", 0); });
    EXPECT_EQ(cellsChanged(), 0);
}

}  // namespace
