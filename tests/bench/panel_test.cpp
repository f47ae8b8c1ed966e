// The results panel on the virtual PC: the whole finished screen against a
// fixture written from the panel's row table, for 25, 43 and 50 rows; the
// panel as drawn before the tests; the closing messages, the cursor left
// after them, the tone; and the marker pass at the end of the scanned rows.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/kolvex.h"
#include "platform/virtual/virtual_pc.h"

namespace {

struct Cell {
    uint8_t ch = 0x20;
    std::optional<uint8_t> attr;
};
using Grid = std::vector<std::vector<Cell>>;  // 25 rows of 80 cells

// The glyphs the fixture uses, in code page 437.
std::string toCp437(const std::string& utf8) {
    static const std::map<std::string, uint8_t> glyphs = {
        {"░", 0xB0}, {"▒", 0xB1}, {"▓", 0xB2}, {"│", 0xB3}, {"╒", 0xD5}, {"═", 0xCD}, {"╕", 0xB8},
        {"╘", 0xD4}, {"╛", 0xBE}, {"»", 0xAF}, {"«", 0xAE}, {"≈", 0xF7}, {"►", 0x10}, {"◄", 0x11},
    };
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<uint8_t>(utf8[i]);
        if (byte < 0x80) {
            out += utf8[i++];
            continue;
        }
        const size_t len = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        const auto it = glyphs.find(utf8.substr(i, len));
        if (it == glyphs.end()) throw std::runtime_error("glyph not in the fixture's table: " + utf8.substr(i, len));
        out += static_cast<char>(it->second);
        i += len;
    }
    return out;
}

// "4-6,8,12-17" -> 4 5 6 8 12 ... 17
std::vector<int> numbers(const std::string& list) {
    std::vector<int> out;
    std::stringstream parts(list);
    std::string part;
    while (std::getline(parts, part, ',')) {
        const auto dash = part.find('-');
        const int from = std::stoi(part.substr(0, dash));
        const int to = dash == std::string::npos ? from : std::stoi(part.substr(dash + 1));
        for (int n = from; n <= to; ++n) out.push_back(n);
    }
    return out;
}

Grid readFixture(const std::string& name) {
    std::ifstream in(std::string(KOLVEX_SOURCE_DIR) + "/tests/bench/fixtures/" + name);
    if (!in) throw std::runtime_error("no fixture " + name);
    Grid grid(25, std::vector<Cell>(80));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string op, rows, cols;
        words >> op >> rows >> cols;
        for (int row : numbers(rows)) {
            if (op == "attr") {
                std::string hex;
                std::istringstream(line.substr(line.rfind(' ') + 1)) >> hex;
                for (int col : numbers(cols)) grid.at(row).at(col).attr = static_cast<uint8_t>(std::stoi(hex, nullptr, 16));
            } else if (op == "fill") {
                const std::string glyph = toCp437(line.substr(line.rfind(' ') + 1));
                for (int col : numbers(cols)) grid.at(row).at(col).ch = static_cast<uint8_t>(glyph.at(0));
            } else if (op == "text") {
                const auto open = line.find('"');
                const auto close = line.rfind('"');
                const std::string text = toCp437(line.substr(open + 1, close - open - 1));
                int col = std::stoi(cols);
                for (char ch : text) grid.at(row).at(col++).ch = static_cast<uint8_t>(ch);
            } else {
                throw std::runtime_error("fixture line not understood: " + line);
            }
        }
    }
    return grid;
}

// The 25-row panel stretched to 25 + extraLines rows: the body grows by
// blank body rows (as row 4) and the three footer rows move down.
Grid stretched(const Grid& panel, int extraLines) {
    Grid out;
    for (int row = 0; row < 22; ++row) out.push_back(panel[row]);
    for (int i = 0; i < extraLines; ++i) out.push_back(panel[4]);
    for (int row = 22; row < 25; ++row) out.push_back(panel[row]);
    return out;
}

struct Panel : ::testing::Test {
    vpc::Config config;
    std::unique_ptr<vpc::VirtualPc> machine;
    std::unique_ptr<bench::KolvexMemory> mem = std::make_unique<bench::KolvexMemory>();
    std::unique_ptr<bench::Kolvex> k = std::make_unique<bench::Kolvex>(*mem);

    // The survey of a machine with that many rows, then drawPanel.
    void draw(int extraLines, bool skipped) {
        config.rows = static_cast<uint8_t>(25 + extraLines);
        config.regenSize = extraLines == 0 ? 4096 : extraLines == 18 ? 6880 : 8000;
        config.time = {13, 5, 9, 0};
        machine = std::make_unique<vpc::VirtualPc>(config);
        k = std::make_unique<bench::Kolvex>(*mem);
        vpc::run(*machine, " d", [&] {
            bench::surveySystem(*k);
            k->ReportSkipped = skipped;
            bench::drawPanel(*k);
        });
        ASSERT_EQ(k->ExtraLines, extraLines);
    }
    void finish() {
        machine->config().time = {14, 30, 0, 0};
        machine->records.biosWaits.clear();
        machine->records.port61Writes.clear();
        vpc::run(*machine, "", [&] { bench::finishPanel(*k); });
    }
    void expectScreen(const Grid& expected) {
        int wrong = 0;
        for (int row = 0; row < static_cast<int>(expected.size()); ++row) {
            for (int col = 0; col < 80; ++col) {
                const Cell& cell = expected[row][col];
                ASSERT_TRUE(cell.attr.has_value()) << "the fixture gives no attribute for " << row << "," << col;
                const int ch = machine->charAt(row, col), attr = machine->attrAt(row, col);
                if (ch != cell.ch || attr != *cell.attr) {
                    ADD_FAILURE() << "cell " << row << "," << col << ": " << std::hex << ch << "/" << attr
                                  << " where the panel has " << int(cell.ch) << "/" << int(*cell.attr);
                    if (++wrong == 20) return;
                }
            }
        }
    }
    std::string rowFrom(int row, int col, int n) { return machine->rowText(row).substr(col, n); }
};

TEST_F(Panel, FinishedPanelMatchesTheRowTable) {
    const Grid panel = readFixture("panel_25_rows.txt");
    for (int extraLines : {0, 18, 25}) {
        SCOPED_TRACE(extraLines);
        draw(extraLines, false);
        finish();
        expectScreen(stretched(panel, extraLines));
        EXPECT_EQ(k->WorkCursor.row, 23 + extraLines);
        EXPECT_EQ(k->WorkCursor.col, 48);
        EXPECT_EQ(machine->cursor().row, 23 + extraLines);
        EXPECT_EQ(machine->cursor().col, 48);
    }
}

// Before the tests: the markers still show, highlighted, the stop time is not
// there yet and the message row stays blank while a report is to be written.
TEST_F(Panel, DrawnPanelBeforeTheTests) {
    draw(0, false);
    const struct {
        int row, col;
        uint8_t ch, attr;
    } cells[] = {
        {7, 8, 0xAF, 0x1B},  {7, 9, ' ', 0x13},   {7, 10, ' ', 0x17}, {7, 68, 0xAE, 0x1B},
        {20, 47, ' ', 0x17}, {2, 22, 'D', 0x1B},  {2, 23, ':', 0x1B}, {2, 21, ' ', 0x13},
        {21, 3, 'S', 0x13},  {21, 60, 'S', 0x17}, {21, 9, ' ', 0x07}, {21, 19, 'm', 0x07},
        {21, 20, ' ', 0x17}, {21, 65, ' ', 0x17}, {21, 75, ' ', 0x13}, {0, 5, 0xB0, 0x0B},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(machine->charAt(c.row, c.col), c.ch) << c.row << "," << c.col;
        EXPECT_EQ(machine->attrAt(c.row, c.col), c.attr) << c.row << "," << c.col;
    }
    EXPECT_EQ(rowFrom(21, 9, 11), " 1:05:09 pm");
    EXPECT_EQ(machine->rowText(23), std::string(80, ' '));
}

TEST_F(Panel, BypassedReportMessage) {
    const std::string message = "\x10 Report output skipped ...";
    for (int extraLines : {0, 18}) {
        SCOPED_TRACE(extraLines);
        const int messageRow = 23 + extraLines;
        draw(extraLines, true);
        EXPECT_EQ(machine->rowText(messageRow), " " + message + std::string(52, ' '));
        EXPECT_EQ(k->WorkCursor.row, messageRow);
        EXPECT_EQ(k->WorkCursor.col, 1);

        finish();
        EXPECT_EQ(machine->rowText(messageRow), " " + message + std::string(52, ' '));
        for (int col = 0; col < 80; ++col) ASSERT_EQ(machine->attrAt(messageRow, col), 0x07);
        EXPECT_EQ(k->WorkCursor.row, messageRow);
        EXPECT_EQ(k->WorkCursor.col, 28);
    }
}

// The tone comes last: 100 pulses of 400 µs on and 500 µs off.
TEST_F(Panel, FinishSoundsTheTone) {
    draw(0, false);
    finish();
    std::vector<vpc::BiosWaitCall> tone;
    for (int i = 0; i < 100; ++i) {
        tone.push_back({0, 400});
        tone.push_back({0, 500});
    }
    ASSERT_EQ(machine->records.biosWaits.size(), tone.size());
    for (size_t i = 0; i < tone.size(); ++i) {
        EXPECT_EQ(machine->records.biosWaits[i].high, tone[i].high);
        EXPECT_EQ(machine->records.biosWaits[i].low, tone[i].low);
    }
    EXPECT_EQ(machine->records.port61Writes.size(), 200u);
}

// A "»" with no "«" after it in the first 25 rows reverses every cell to the
// end of row 24 and no further, even when the "«" follows on row 25.
TEST_F(Panel, OpenMarkerEndsAtRow24) {
    draw(18, false);  // rows 22 to 39 are body rows
    machine->setCell(23, 70, 0xAF, 0x13);
    machine->setCell(25, 5, 0xAE, 0x13);
    finish();
    EXPECT_EQ(machine->attrAt(23, 70), 0x00);
    for (int col = 71; col <= 78; ++col) EXPECT_EQ(machine->attrAt(23, col), 0x30) << col;
    EXPECT_EQ(machine->attrAt(23, 79), 0x90);
    const uint8_t body[] = {0x19, 0x13, 0x17, 0x13, 0x19};  // frame, 1-9, 10-66, 67-78, frame
    auto part = [](int col) { return col == 0 ? 0 : col <= 9 ? 1 : col <= 66 ? 2 : col <= 78 ? 3 : 4; };
    for (int col = 0; col < 80; ++col) {
        EXPECT_EQ(machine->attrAt(24, col), static_cast<uint8_t>(body[part(col)] << 4)) << col;
        EXPECT_EQ(machine->attrAt(25, col), body[part(col)]) << col;
    }
    // The composite rows above are reversed as always.
    EXPECT_EQ(machine->attrAt(20, 10), 0x70);
    EXPECT_EQ(machine->attrAt(20, 68), 0x00);
}

}  // namespace
