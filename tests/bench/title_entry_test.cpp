// Title entry on the virtual PC: the banner and its highlight, every editing
// key, the bypass, the TitleRecord, and the screen's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "bench/kolvex.h"
#include "platform/virtual/virtual_pc.h"

namespace {

// Keys as DOS function 08h gives them.
struct Keys {
    std::vector<uint8_t> bytes;
    Keys& text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Keys& key(uint8_t code, int times = 1) {
        for (int i = 0; i < times; ++i) bytes.push_back(code);
        return *this;
    }
    Keys& extended(uint8_t scan, int times = 1) {
        for (int i = 0; i < times; ++i) {
            bytes.push_back(0x00);
            bytes.push_back(scan);
        }
        return *this;
    }
    Keys& esc() { return key(0x1B); }
    Keys& backspace(int n = 1) { return key(0x08, n); }
    Keys& tab(int n = 1) { return key(0x09, n); }
    Keys& enter() { return key(0x0D); }
    Keys& left(int n = 1) { return extended(0x4B, n); }
    Keys& right(int n = 1) { return extended(0x4D, n); }
    Keys& home() { return extended(0x47); }
    Keys& end() { return extended(0x4F); }
};

std::string letters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

// The editor's screen starts with the cursor at the top left: the banner
// takes rows 0-7 and the title row is row 8.
constexpr int TitleRow = 8;

struct TitleEntry : ::testing::Test {
    vpc::Config config;
    std::unique_ptr<vpc::VirtualPc> machine;
    std::unique_ptr<bench::KolvexMemory> mem = std::make_unique<bench::KolvexMemory>();
    std::unique_ptr<bench::Kolvex> k = std::make_unique<bench::Kolvex>(*mem);
    vpc::RunResult result;

    // Runs editTitle with the keys; the last key must leave the editor.
    void edit(const Keys& keys, pc::CellPos cursor = {0, 0}) {
        config.cursor = cursor;
        config.keys.assign(keys.bytes.begin(), keys.bytes.end());
        machine = std::make_unique<vpc::VirtualPc>(config);
        // A screen in 4Eh shows which cells the editor colours.
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) machine->setCell(row, col, ' ', 0x4E);
        result = vpc::run(*machine, "", [&] { bench::editTitle(*k); });
        ASSERT_FALSE(result.inputEnded) << "the editor wanted more keys";
        ASSERT_TRUE(machine->config().keys.empty()) << "the editor ended before the last key";
    }
    // One buzzSignal is 50 pulses, each ending in a 4000 µs pause.
    int buzzes() const {
        auto n = std::count_if(machine->records.biosWaits.begin(), machine->records.biosWaits.end(),
                               [](const vpc::BiosWaitCall& w) { return w.high == 0 && w.low == 4000; });
        return static_cast<int>(n / 50);
    }
    std::string record() const { return std::string(reinterpret_cast<const char*>(k->TitleRecord), k->titleLength); }
    std::string cells(int row, int col, int n) const {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(machine->charAt(row + (col + i) / 80, (col + i) % 80));
        return s;
    }
    void expectBypassed() const {
        EXPECT_TRUE(k->ReportSkipped);
        EXPECT_EQ(k->titleLength, 0);
        EXPECT_EQ(k->TitleRecord[0], 0);
    }
};

TEST_F(TitleEntry, BannerHighlightPromptAndBlockCursor) {
    edit(Keys().enter());
    const std::string rows[] = {
        "Qorv {tm}  Tervalinq  Version 1.0B",
        "",  // the notice line, checked below
        "",
        "\x10 Describe System Make/Model, CPU type & MHz, Drive C: Seek mSec & Bytes, etc. \x11",
        "",
        "  Press ESC to BYPASS Input & Report options, else type TITLE then press ENTER",
        "   Use Home, End, Backspace and Cursor Left or Right to EDIT Title description",
        "",
        "? ",
    };
    for (int row = 0; row < 9; ++row) {
        if (row == 1) continue;
        SCOPED_TRACE(row);
        std::string expected = rows[row];
        expected.resize(80, ' ');
        EXPECT_EQ(machine->rowText(row), expected);
    }
    const std::string notice = machine->rowText(1);
    EXPECT_NE(notice.find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(notice[79], ' ');  // shorter than 80: no wrap
    EXPECT_EQ(machine->rowText(9), std::string(80, ' '));

    // Line 5 from the start column: row 5 columns 2-79 and row 6 columns 0-1.
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const bool promptLine = (row == 5 && col >= 2) || (row == 6 && col < 2);
            const bool titleCells = row == TitleRow && col >= 2;
            const uint8_t attr = promptLine ? 0x1B : titleCells ? 0x07 : 0x4E;
            ASSERT_EQ(machine->attrAt(row, col), attr) << row << "," << col;
        }
    }
    ASSERT_TRUE(machine->records.cursorShape.has_value());
    EXPECT_EQ(machine->records.cursorShape->start, 0);
    EXPECT_EQ(machine->records.cursorShape->end, 13);
    EXPECT_EQ(k->TitleStart.row, TitleRow);
    EXPECT_EQ(k->TitleStart.col, 2);
    // The start click drives the speaker: 3 bursts of 24 pulses.
    EXPECT_GE(machine->records.port61Writes.size(), 144u);
    EXPECT_EQ(buzzes(), 0);
}

TEST_F(TitleEntry, BypassOnAnEmptyTitle) {
    const struct {
        const char* name;
        Keys keys;
        int buzzes;
    } cases[] = {
        {"Enter first", Keys().enter(), 0},
        {"Escape first", Keys().esc(), 0},
        {"type, Backspace, Enter", Keys().text("a").backspace().enter(), 0},
        {"Escape with a title, then Escape", Keys().text("abc").esc().esc(), 0},
        {"keys refused on an empty title", Keys().backspace().left().extended(0x3B).enter(), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        k = std::make_unique<bench::Kolvex>(*mem);
        edit(c.keys);
        expectBypassed();
        EXPECT_EQ(k->TitleEnd, 2);
        EXPECT_EQ(cells(TitleRow, 2, 78), std::string(78, ' '));
        EXPECT_EQ(buzzes(), c.buzzes);
    }
}

TEST_F(TitleEntry, EnterBuildsTheRecordFromTheScreen) {
    edit(Keys().text("Test 386/33 ").enter());
    EXPECT_FALSE(k->ReportSkipped);
    EXPECT_EQ(k->TitleEnd, 14);
    EXPECT_EQ(record(), "? Test 386/33  \r\n\r\n");
    EXPECT_EQ(k->titleLength, 19);
}

TEST_F(TitleEntry, EditingKeys) {
    const struct {
        const char* name;
        Keys keys;
        const char* title;  // the record's text before CR LF CR LF, from column 0
        int buzzes;
    } cases[] = {
        {"Escape blanks the title and editing goes on", Keys().text("abcdef").esc().text("xy").enter(), "? xy ", 0},
        {"Home then typing overwrites", Keys().text("abcdef").home().text("XY").enter(), "? XYcdef ", 0},
        {"Backspace erases the last character", Keys().text("abcd").backspace().enter(), "? abc ", 0},
        {"Backspace inside keeps the end", Keys().text("abcd").left(2).backspace().enter(), "? a cd ", 0},
        {"Left and Right move without writing", Keys().text("abcd").left(3).right().text("X").enter(), "? abXd ", 0},
        {"End goes past the last character", Keys().text("abc").home().end().text("d").enter(), "? abcd ", 0},
        {"Tab skips four cells", Keys().text("ab").tab().text("c").enter(), "? ab    c ", 0},
        {"other extended keys buzz", Keys().text("ab").extended(0x48).extended(0x53).enter(), "? ab ", 2},
        {"Backspace at column 0 buzzes", Keys().text("ab").home().left(2).backspace().enter(), "? ab ", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        k = std::make_unique<bench::Kolvex>(*mem);
        edit(c.keys);
        EXPECT_FALSE(k->ReportSkipped);
        EXPECT_EQ(record(), std::string(c.title) + "\r\n\r\n");
        EXPECT_EQ(k->TitleEnd, std::string(c.title).size() - 1);
        EXPECT_EQ(buzzes(), c.buzzes);
    }
}

// 125 characters fill linear columns 2-126: the title row from column 2 and
// the next row to column 46. Further characters and Right are refused.
TEST_F(TitleEntry, FullTitleIs127AndTheRecord132Bytes) {
    const std::string title = letters(125);
    edit(Keys().text(title).text("Z").right().enter());
    EXPECT_EQ(k->TitleEnd, 127);
    EXPECT_EQ(buzzes(), 2);
    EXPECT_EQ(cells(TitleRow, 2, 125), title);
    EXPECT_EQ(machine->charAt(TitleRow + 1, 47), ' ');
    EXPECT_EQ(k->titleLength, 132);
    EXPECT_EQ(record(), "? " + title + " \r\n\r\n");
}

TEST_F(TitleEntry, TabNearTheRowsEnd) {
    // From column 3, 18 tabs reach column 75; one more reaches 79.
    edit(Keys().text("a").tab(19).text("T").enter());
    EXPECT_EQ(buzzes(), 0);
    EXPECT_EQ(machine->charAt(TitleRow, 79), 'T');
    EXPECT_EQ(k->TitleEnd, 80);  // the cursor wrapped to the next row

    k = std::make_unique<bench::Kolvex>(*mem);
    // From column 4, 18 tabs reach column 76, where Tab is refused.
    edit(Keys().text("ab").tab(19).text("T").enter());
    EXPECT_EQ(buzzes(), 1);
    EXPECT_EQ(machine->charAt(TitleRow, 76), 'T');
    EXPECT_EQ(k->TitleEnd, 77);
}

TEST_F(TitleEntry, RightAndLeftCrossRows) {
    // Right at column 79 goes to the start column of the next row; Left at
    // column 0 to column 79 of the row above.
    edit(Keys().text("a").right(76).right().text("R").left(3).left().text("L").enter());
    EXPECT_EQ(buzzes(), 0);
    EXPECT_EQ(machine->charAt(TitleRow + 1, 2), 'R');
    EXPECT_EQ(machine->charAt(TitleRow, 79), 'L');
    EXPECT_EQ(k->TitleEnd, 83);
    EXPECT_EQ(record(), "? a" + std::string(76, ' ') + "L" + "  R" + " \r\n\r\n");
}

TEST_F(TitleEntry, BackspaceOnTheRowBelow) {
    // 88 characters end the title at linear column 90: column 10 of the next row.
    edit(Keys().text(letters(88)).left(10).backspace().enter());
    EXPECT_EQ(buzzes(), 1);  // column 0 of the row below
    EXPECT_EQ(k->TitleEnd, 90);

    k = std::make_unique<bench::Kolvex>(*mem);
    edit(Keys().text(letters(88)).backspace().enter());
    EXPECT_EQ(machine->charAt(TitleRow + 1, 9), ' ');
    EXPECT_EQ(k->TitleEnd, 89);
    EXPECT_EQ(k->titleLength, 94);
}

TEST_F(TitleEntry, EndKey) {
    const struct {
        int typed;
        uint8_t titleEnd;
        int row, col;
    } cases[] = {{38, 40, TitleRow, 40}, {88, 90, TitleRow + 1, 10}, {78, 80, TitleRow + 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        k = std::make_unique<bench::Kolvex>(*mem);
        edit(Keys().text(letters(c.typed)).home().end().text("Z").enter());
        EXPECT_EQ(machine->charAt(c.row, c.col), 'Z');
        EXPECT_EQ(k->TitleEnd, c.titleEnd + 1);
    }
}

TEST_F(TitleEntry, MoveToTitleEndSetsTheWorkCursor) {
    const struct {
        uint8_t titleEnd;
        uint8_t row, col;
    } cases[] = {{2, 8, 2}, {40, 8, 40}, {79, 8, 79}, {80, 9, 0}, {90, 9, 10}, {127, 9, 47}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.titleEnd));
        bench::Kolvex state(*mem);
        state.TitleStart = {8, 2};
        state.TitleEnd = c.titleEnd;
        bench::moveToTitleEnd(state);
        EXPECT_EQ(state.WorkCursor.row, c.row);
        EXPECT_EQ(state.WorkCursor.col, c.col);
    }
}

// Typed at linear column 127 (cursor moved there with Right), a character
// shows but the title does not grow: the cursor then stands at 128.
TEST_F(TitleEntry, CharacterBeyondColumn127DoesNotExtend) {
    edit(Keys().text("a").right(76).right().right(45).text("q").enter());
    EXPECT_EQ(machine->charAt(TitleRow + 1, 47), 'q');
    EXPECT_EQ(k->TitleEnd, 3);
    EXPECT_EQ(record(), "? a \r\n\r\n");
}

// A title on the last row: the character at column 79 scrolls the screen,
// the cursor comes back at column 0 of the same row and the title does not
// grow; the record then takes that row as it stands.
TEST_F(TitleEntry, TitleOnTheLastRowScrolls) {
    edit(Keys().text(letters(78)).text("k").enter(), {20, 0});
    EXPECT_EQ(k->TitleStart.row, 24);
    EXPECT_EQ(machine->rowText(23), "? " + letters(78));
    EXPECT_EQ(machine->charAt(24, 0), 'k');
    EXPECT_EQ(k->TitleEnd, 79);
    EXPECT_EQ(record(), "k" + std::string(79, ' ') + "\r\n\r\n");
}

// The two places where Left and Right would leave the screen refuse the key
// and keep the cursor where it is.
TEST_F(TitleEntry, CursorStaysOnTheScreen) {
    // Right at column 79 of the last row.
    edit(Keys().text("ab").right(75).right().text("X").enter(), {20, 0});
    EXPECT_EQ(k->TitleStart.row, 24);
    EXPECT_EQ(buzzes(), 1);
    // X went to column 79 and scrolled the title row up.
    EXPECT_EQ(machine->rowText(23), "? ab" + std::string(75, ' ') + "X");
    EXPECT_EQ(k->WorkCursor.row, 24);
    EXPECT_EQ(k->WorkCursor.col, 0);

    // Left at column 0 of the top row: from (8, 0), eight rows of 80 steps.
    k = std::make_unique<bench::Kolvex>(*mem);
    edit(Keys().text("ab").home().left(2).left(8 * 80).left().text("T").enter());
    EXPECT_EQ(buzzes(), 1);
    EXPECT_EQ(machine->charAt(0, 0), 'T');
    EXPECT_EQ(machine->charAt(0, 1), 'o');  // the rest of the banner's first row stays
}

// On the last row there is no row below for the cursor to be put on: a
// character typed on a row above it leaves the cursor where DOS put it.
TEST_F(TitleEntry, TypingAboveALastRowTitleKeepsTheCursor) {
    edit(Keys().text("ab").home().left(2).left(2).text("UV").enter(), {20, 0});
    EXPECT_EQ(k->TitleStart.row, 24);
    EXPECT_EQ(machine->charAt(23, 78), 'U');
    EXPECT_EQ(machine->charAt(23, 79), 'V');
    EXPECT_EQ(k->TitleEnd, 4);
    EXPECT_EQ(record(), "? ab \r\n\r\n");
}

}  // namespace
