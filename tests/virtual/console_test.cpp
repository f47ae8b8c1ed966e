// DOS console output over the BIOS teletype, and key input through 08h.
#include <gtest/gtest.h>

#include "platform/pc.h"
#include "platform/virtual/virtual_pc.h"

namespace {

using vpc::VirtualPc;

vpc::Config rowsConfig(uint8_t rows) {
    vpc::Config config;
    config.rows = rows;
    return config;
}

TEST(VirtualConsole, CharactersKeepTheCellAttributes) {
    VirtualPc pc{vpc::Config{}};
    pc.setCell(3, 10, 'x', 0x1E);
    pc.setCell(3, 11, 'y', 0x4F);
    vpc::run(pc, "", [] {
        pc::biosSetCursor({3, 10});
        pc::dosPrint("AB$CD");
    });
    EXPECT_EQ(pc.charAt(3, 10), 'A');
    EXPECT_EQ(pc.attrAt(3, 10), 0x1E);
    EXPECT_EQ(pc.charAt(3, 11), 'B');
    EXPECT_EQ(pc.attrAt(3, 11), 0x4F);
    EXPECT_EQ(pc.charAt(3, 12), ' ');  // nothing after the '$'
    EXPECT_EQ(pc.cursor().row, 3);
    EXPECT_EQ(pc.cursor().col, 12);
}

TEST(VirtualConsole, ControlCharacters) {
    struct Case {
        const char* text;
        uint8_t startCol;
        uint8_t row, col;  // cursor after
        unsigned bells;
    } cases[] = {
        {"ab\r$", 5, 4, 0, 0},      // CR: column 0, same row
        {"ab\n$", 5, 5, 7, 0},      // LF: next row, same column
        {"\b\b$", 1, 4, 0, 0},      // BS: not below column 0
        {"ab\b$", 5, 4, 6, 0},      // BS: back one
        {"\a\a$", 5, 4, 5, 2},      // BEL: a ring each, no move
    };
    for (const Case& c : cases) {
        VirtualPc pc{vpc::Config{}};
        vpc::run(pc, "", [&] {
            pc::biosSetCursor({4, c.startCol});
            pc::dosPrint(c.text);
        });
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pc.cursor().row, c.row);
        EXPECT_EQ(pc.cursor().col, c.col);
        EXPECT_EQ(pc.records.bells, c.bells);
    }
}

TEST(VirtualConsole, BackspaceLeavesTheCell) {
    VirtualPc pc{vpc::Config{}};
    vpc::run(pc, "", [] { pc::dosPrint("ab\bc$"); });
    EXPECT_EQ(pc.rowText(0).substr(0, 3), "ac ");
}

TEST(VirtualConsole, NulIsACellAndTheCharacterSetIsNotTranslated) {
    VirtualPc pc{vpc::Config{}};
    vpc::run(pc, "", [] {
        static const char text[] = "a\0\x10\xF7$";
        pc::dosPrint(text);
        pc::dosPutChar(0);
    });
    EXPECT_EQ(pc.charAt(0, 0), 'a');
    EXPECT_EQ(pc.charAt(0, 1), 0x00);
    EXPECT_EQ(pc.charAt(0, 2), 0x10);
    EXPECT_EQ(pc.charAt(0, 3), 0xF7);
    EXPECT_EQ(pc.charAt(0, 4), 0x00);
    EXPECT_EQ(pc.cursor().col, 5);
}

TEST(VirtualConsole, WrapsAfterColumn79) {
    VirtualPc pc{vpc::Config{}};
    vpc::run(pc, "", [] {
        pc::biosSetCursor({2, 78});
        pc::dosPrint("xyz$");
    });
    EXPECT_EQ(pc.charAt(2, 78), 'x');
    EXPECT_EQ(pc.charAt(2, 79), 'y');
    EXPECT_EQ(pc.charAt(3, 0), 'z');
    EXPECT_EQ(pc.cursor().row, 3);
    EXPECT_EQ(pc.cursor().col, 1);
}

// At the last row a line feed scrolls the screen up; the new row is blank in
// the attribute of the cell the cursor is on, every other cell moves whole.
TEST(VirtualConsole, ScrollsAtTheLastRowOfEachHeight) {
    for (uint8_t rows : {25, 43, 50}) {
        SCOPED_TRACE(rows);
        VirtualPc pc{rowsConfig(rows)};
        const int last = rows - 1;
        pc.setCell(0, 0, 'T', 0x70);
        pc.setCell(1, 0, 'S', 0x1F);
        pc.setCell(last, 0, 'L', 0x2A);
        pc.setCell(last, 6, 'q', 0x5C);
        pc.setCell(rows, 0, 'B', 0x33);  // below the screen: untouched
        vpc::run(pc, "", [last] {
            pc::biosSetCursor({static_cast<uint8_t>(last), 6});
            pc::dosPrint("\n$");
        });
        EXPECT_EQ(pc.charAt(0, 0), 'S');
        EXPECT_EQ(pc.attrAt(0, 0), 0x1F);
        EXPECT_EQ(pc.charAt(last - 1, 0), 'L');
        EXPECT_EQ(pc.attrAt(last - 1, 0), 0x2A);
        EXPECT_EQ(pc.charAt(last - 1, 6), 'q');
        for (int col = 0; col < 80; ++col) {
            ASSERT_EQ(pc.charAt(last, col), ' ');
            ASSERT_EQ(pc.attrAt(last, col), 0x5C);
        }
        EXPECT_EQ(pc.charAt(rows, 0), 'B');
        EXPECT_EQ(pc.cursor().row, last);
        EXPECT_EQ(pc.cursor().col, 6);
    }
}

// Wrapping off the last cell scrolls with the attribute of the cell at
// column 0 of the last row, where the cursor then stands.
TEST(VirtualConsole, WrapAtTheLastCellScrolls) {
    VirtualPc pc{vpc::Config{}};
    pc.setCell(24, 0, ' ', 0x4E);
    pc.setCell(24, 79, ' ', 0x17);
    vpc::run(pc, "", [] {
        pc::biosSetCursor({24, 79});
        pc::dosPrint("!$");
    });
    EXPECT_EQ(pc.charAt(23, 79), '!');
    EXPECT_EQ(pc.attrAt(23, 79), 0x17);
    EXPECT_EQ(pc.attrAt(24, 40), 0x4E);
    EXPECT_EQ(pc.cursor().row, 24);
    EXPECT_EQ(pc.cursor().col, 0);
}

// A cursor below the last row (a 50-row panel on a 25-row screen) writes
// there and moves on down, as the BIOS does: no scroll.
TEST(VirtualConsole, BelowTheLastRowNothingScrolls) {
    VirtualPc pc{vpc::Config{}};
    pc.setCell(0, 0, 'T', 0x07);
    vpc::run(pc, "", [] {
        pc::biosSetCursor({41, 1});
        pc::dosPrint("a\r\nb$");
    });
    EXPECT_EQ(pc.charAt(41, 1), 'a');
    EXPECT_EQ(pc.charAt(42, 0), 'b');
    EXPECT_EQ(pc.charAt(0, 0), 'T');
}

TEST(VirtualConsole, KeysComeInOrderThenTheRunEnds) {
    vpc::Config config;
    config.keys = {'a', 0x00, 0x4B};
    config.inputEndLevel = 0xFE;
    VirtualPc pc{config};
    std::vector<uint8_t> got;
    vpc::RunResult result = vpc::run(pc, "", [&] {
        for (;;) got.push_back(pc::dosReadKey());
    });
    EXPECT_EQ(got, (std::vector<uint8_t>{'a', 0x00, 0x4B}));
    EXPECT_TRUE(result.inputEnded);
    EXPECT_EQ(result.level, 0xFE);
    EXPECT_FALSE(pc.records.exitLevel.has_value());
}

// Ctrl-C ends the program as DOS's own handler does; the same byte as the
// scan code of an extended key (Ctrl-2) is no break.
TEST(VirtualConsole, CtrlCEndsTheRunButNotAsAScanCode) {
    vpc::Config config;
    config.keys = {0x00, 0x03, 'x', 0x03, 'y'};
    VirtualPc pc{config};
    std::vector<uint8_t> got;
    vpc::RunResult result = vpc::run(pc, "", [&] {
        for (;;) got.push_back(pc::dosReadKey());
    });
    EXPECT_EQ(got, (std::vector<uint8_t>{0x00, 0x03, 'x'}));
    EXPECT_TRUE(result.ctrlC);
    EXPECT_FALSE(result.inputEnded);
    EXPECT_EQ(result.level, config.inputEndLevel);
    EXPECT_EQ(pc.config().keys.size(), 1u);  // 'y' never read
    EXPECT_EQ(pc.rowText(0).substr(0, 2), "^C");
}

struct ScriptedDevices : vpc::Devices {
    std::vector<std::string> log;
    int keysLeft = 2;
    int readKey() override {
        log.push_back("key");
        return keysLeft-- > 0 ? 'k' : -1;
    }
    void consoleWritten() override { log.push_back("written"); }
    void keyWait() override { log.push_back("wait"); }
    void biosWait(uint32_t us) override { log.push_back("bios " + std::to_string(us)); }
    void bell() override { log.push_back("bell"); }
};

TEST(VirtualConsole, DevicesAreToldOfOutputWaitsAndKeys) {
    ScriptedDevices devices;
    vpc::Config config;
    config.devices = &devices;
    config.keys = {'z'};  // devices take the place of the queue
    VirtualPc pc{config};
    vpc::RunResult result = vpc::run(pc, "", [] {
        pc::dosPrint("a\a$");
        pc::biosWait(1, 2);
        EXPECT_EQ(pc::dosReadKey(), 'k');
        pc::dosPutChar('b');
        pc::dosReadKey();
        pc::dosReadKey();
    });
    EXPECT_TRUE(result.inputEnded);
    EXPECT_EQ(devices.log, (std::vector<std::string>{"bell", "written", "bios 65538", "wait", "key", "written",
                                                     "wait", "key", "wait", "key"}));
}

}  // namespace
