// Kolsnap on the virtual PC: the capture file's bytes, the exit level and the
// ErrorReportHook, for the command tails, screens and failures it meets.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/virtual/virtual_pc.h"
#include "snap/kolsnap.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// Every cell of text memory (B0000h to C7FFFh) holds a character made from
// its address, so a capture shows where each byte came from. Attributes are
// different bytes, so one taken for a character shows too.
uint8_t charAtLinear(uint32_t linear) {
    const uint32_t k = linear >> 1;
    return static_cast<uint8_t>(k * 31 + (k >> 8) * 101 + 7);
}
uint8_t attrAtLinear(uint32_t linear) { return static_cast<uint8_t>(charAtLinear(linear) ^ 0xA5); }

void fillTextMemory(vpc::VirtualPc& pc) {
    for (uint32_t linear = vpc::linear(pc::MonoTextSeg, 0); linear < vpc::linear(pc::ColourTextSeg, 0) + 0x10000; linear += 2) {
        const uint16_t seg = linear < vpc::linear(pc::ColourTextSeg, 0) ? pc::MonoTextSeg : pc::ColourTextSeg;
        const uint16_t off = static_cast<uint16_t>(linear - seg * 16u);
        pc.byteAt(seg, off) = charAtLinear(linear);
        pc.byteAt(seg, static_cast<uint16_t>(off + 1)) = attrAtLinear(linear);
    }
}

// The header for the fixture's clock: Thursday 29 February 2024, 13:05:09.
std::string expectedHeader(const std::string& name) {
    return "\x0C\r\n\n\x10 Output to " + name + "   on Thu Feb 29 2024   at  1:05:09 pm\r\n\r\n";
}

// The record as the capture must read: ten rows of c characters from
// seg:start, offsets wrapping within the segment.
std::string expectedRecord(const std::string& name, uint16_t seg, uint16_t start, uint8_t columns) {
    std::string record = expectedHeader(name);
    uint16_t off = start;
    for (int row = 0; row < 10; ++row) {
        for (int col = 0; col < columns; ++col) {
            record += static_cast<char>(charAtLinear(seg * 16u + off));
            off = static_cast<uint16_t>(off + 2);
        }
        record += "\r\n";
    }
    return record;
}

class KolsnapTest : public ::testing::Test {
protected:
    void SetUp() override {
        config.drives['C'] = dir.path();
        config.currentDrive = 2;
        config.date = {2024, 2, 29, 4};
        config.time = {13, 5, 9, 42};
    }

    // Runs Kolsnap once with a fresh program state; prepare may change that
    // state before the run starts.
    uint8_t run(std::string_view tail, const std::function<void(snap::Kolsnap&)>& prepare = {}) {
        pc = std::make_unique<vpc::VirtualPc>(config);
        fillTextMemory(*pc);
        auto state = std::make_unique<snap::Kolsnap>();
        if (prepare) prepare(*state);
        const vpc::RunResult result = vpc::run(*pc, tail, [&] { snap::kolsnapMain(*state); });
        EXPECT_EQ(pc->records.exitLevel, std::optional<uint8_t>(result.level));
        return result.level;
    }

    std::optional<std::string> fileBytes(const std::string& hostName) const {
        return testsupport::fileBytes(dir / hostName);
    }

    unsigned callsOf(uint8_t function) const {
        unsigned n = 0;
        for (const vpc::FileCall& call : pc->records.fileCalls) n += call.function == function;
        return n;
    }

    void expectOneHook(uint8_t level, std::optional<std::string> fileName) const {
        ASSERT_EQ(pc->records.hookCalls.size(), 1u);
        EXPECT_EQ(pc->records.hookCalls[0].level, level);
        EXPECT_EQ(pc->records.hookCalls[0].programName, "Kolsnap.EXE");
        EXPECT_EQ(pc->records.hookCalls[0].fileName, fileName);
    }

    bool directoryEmpty() const { return fs::is_empty(dir.path()); }

    testsupport::ScratchDir dir{"kolsnap"};  // drive C
    vpc::Config config;
    std::unique_ptr<vpc::VirtualPc> pc;
};

TEST_F(KolsnapTest, WithoutArgumentAppendsTheDefaultFileInCapitals) {
    ASSERT_EQ(run(""), 0);
    EXPECT_TRUE(pc->records.hookCalls.empty());

    const auto bytes = fileBytes("KOLSNAP.TXT");
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 889u);
    // The header byte by byte.
    const std::string header =
        "\x0C\x0D\x0A\x0A"
        "\x10 Output to KOLSNAP.TXT"
        "   on Thu Feb 29 2024"
        "   at  1:05:09 pm"
        "\x0D\x0A\x0D\x0A";
    ASSERT_EQ(header.size(), 69u);
    EXPECT_EQ(bytes->substr(0, 69), header);
    // Rows 0 to 9 of the screen as the virtual PC shows them, each then CR LF.
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(bytes->substr(69 + 82 * row, 80), pc->rowText(row)) << "row " << row;
        EXPECT_EQ(bytes->substr(69 + 82 * row + 80, 2), "\r\n") << "row " << row;
    }
    EXPECT_EQ(*bytes, expectedRecord("KOLSNAP.TXT", pc::ColourTextSeg, 0, 80));

    // Open for reading and writing first, the create after it failed, one write
    // of the whole record, the close.
    ASSERT_EQ(pc->records.fileCalls.size(), 4u);
    EXPECT_EQ(pc->records.fileCalls[0].function, 0x3D);
    EXPECT_EQ(pc->records.fileCalls[0].path, "KOLSNAP.TXT");
    EXPECT_EQ(pc->records.fileCalls[0].count, 2);
    EXPECT_TRUE(pc->records.fileCalls[0].carry);
    EXPECT_EQ(pc->records.fileCalls[1].function, 0x3C);
    EXPECT_EQ(pc->records.fileCalls[1].path, "KOLSNAP.TXT");
    EXPECT_EQ(pc->records.fileCalls[2].function, 0x40);
    EXPECT_EQ(pc->records.fileCalls[2].count, 889);
    EXPECT_EQ(pc->records.fileCalls[3].function, 0x3E);
    EXPECT_EQ(pc->records.resizeParagraphs, std::optional<uint16_t>(pc::programParagraphs()));
}

struct NameCase {
    const char* label;
    const char* tail;
    const char* name;      // as the header shows it
    const char* hostFile;  // as it lies in drive C's directory
};

class KolsnapName : public KolsnapTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(KolsnapName, TakesTheFirstWordInCapitals) {
    const NameCase& c = GetParam();
    ASSERT_EQ(run(c.tail), 0);
    EXPECT_EQ(fileBytes(c.hostFile), expectedRecord(c.name, pc::ColourTextSeg, 0, 80));
    EXPECT_EQ(pc->records.fileCalls.at(0).path, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, KolsnapName,
    ::testing::Values(NameCase{"DrivePath", " c:\\out.txt", "C:\\OUT.TXT", "OUT.TXT"},
                      NameCase{"TwoWords", " first.txt second", "FIRST.TXT", "FIRST.TXT"},
                      NameCase{"OtherBytesKept", " a-z_1{}.~x", "A-Z_1{}.~X", "A-Z_1{}.~X"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(KolsnapTest, DrivePathNameCountsTenCharacters) {
    ASSERT_EQ(run(" c:\\out.txt"), 0);
    EXPECT_EQ(fileBytes("OUT.TXT")->size(), 58u + 10 + 820);
}

// A blank right after the separating one, or nothing after it, leaves the
// name empty: DOS refuses both the open and the create.
TEST_F(KolsnapTest, EmptyNameEndsWithTheCreatesCode) {
    for (const char* tail : {"  name.txt", " "}) {
        SCOPED_TRACE(std::string("tail \"") + tail + "\"");
        const uint8_t level = run(tail);
        ASSERT_EQ(pc->records.fileCalls.size(), 2u);
        EXPECT_EQ(pc->records.fileCalls[0].function, 0x3D);
        EXPECT_EQ(pc->records.fileCalls[0].path, "");
        EXPECT_TRUE(pc->records.fileCalls[0].carry);
        EXPECT_EQ(pc->records.fileCalls[1].function, 0x3C);
        EXPECT_TRUE(pc->records.fileCalls[1].carry);
        EXPECT_NE(level, 0);
        EXPECT_EQ(level, static_cast<uint8_t>(pc->records.fileCalls[1].ax));
        expectOneHook(level, "");
        EXPECT_TRUE(directoryEmpty());
    }
}

TEST_F(KolsnapTest, LongestNameFillsTheRecordOf941Bytes) {
    // 63 characters: C:\ and six directories of eight letters, then XY.TXT.
    std::string name = "C:";
    fs::path host = dir.path();
    for (int i = 0; i < 6; ++i) {
        name += "\\ABCDEFGH";
        host /= "ABCDEFGH";
    }
    fs::create_directories(host);
    name += "\\XY.TXT";
    ASSERT_EQ(name.size(), 63u);
    std::string lower = name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));

    ASSERT_EQ(run(" " + lower), 0);
    const std::string bytes = testsupport::readBytes(host / "XY.TXT");
    EXPECT_EQ(bytes.size(), 941u);
    EXPECT_EQ(bytes, expectedRecord(name, pc::ColourTextSeg, 0, 80));
}

TEST_F(KolsnapTest, NameOf64CharactersIsRefusedBeforeTheDisk) {
    EXPECT_EQ(run(" " + std::string(64, 'a')), 3);
    EXPECT_TRUE(pc->records.fileCalls.empty());
    expectOneHook(3, std::nullopt);
    EXPECT_TRUE(directoryEmpty());
    // Longer still, and a blank after the 64th, make no difference.
    EXPECT_EQ(run(" " + std::string(100, 'b') + " c"), 3);
    EXPECT_TRUE(pc->records.fileCalls.empty());
    EXPECT_TRUE(directoryEmpty());
}

// Where the ten rows come from, and how wide they are.
struct ScreenCase {
    const char* label;
    uint8_t mode;
    uint16_t columnsWord;
    uint8_t rows;
    uint16_t pageSize;
    uint8_t page;
    uint16_t seg;    // expected
    uint16_t start;  // expected
    uint8_t columns; // expected c
};

class KolsnapScreen : public KolsnapTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(KolsnapScreen, CapturesTenRowsFromTheActivePage) {
    const ScreenCase& c = GetParam();
    config.videoMode = c.mode;
    config.columns = c.columnsWord;
    config.rows = c.rows;
    config.regenSize = c.pageSize;
    config.activePage = c.page;
    ASSERT_EQ(run(""), 0);
    const auto bytes = fileBytes("KOLSNAP.TXT");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 58u + 11 + 10 * (c.columns + 2u));
    EXPECT_EQ(*bytes, expectedRecord("KOLSNAP.TXT", c.seg, c.start, c.columns));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, KolsnapScreen,
    ::testing::Values(
        ScreenCase{"Colour80x25", 0x03, 80, 25, 0x1000, 0, pc::ColourTextSeg, 0x0000, 80},
        ScreenCase{"Mono07", 0x07, 80, 25, 0x1000, 0, pc::MonoTextSeg, 0x0000, 80},
        ScreenCase{"Mono56", 0x56, 80, 25, 0x1000, 0, pc::MonoTextSeg, 0x0000, 80},
        ScreenCase{"Mono57Page1", 0x57, 80, 25, 0x1000, 1, pc::MonoTextSeg, 0x1000, 80},
        ScreenCase{"Page2", 0x03, 80, 25, 0x1000, 2, pc::ColourTextSeg, 0x2000, 80},
        ScreenCase{"Page8IsPage0", 0x03, 80, 25, 0x1000, 8, pc::ColourTextSeg, 0x0000, 80},
        ScreenCase{"PageSizeExactlyC25", 0x03, 80, 25, 2000, 3, pc::ColourTextSeg, 6000, 80},
        ScreenCase{"Rows50", 0x03, 80, 50, 0x2000, 0, pc::ColourTextSeg, 0x0000, 80},
        ScreenCase{"Rows43", 0x03, 80, 43, 0x1C00, 1, pc::ColourTextSeg, 0x1C00, 80},
        ScreenCase{"Graphics04", 0x04, 40, 25, 0x4000, 0, pc::ColourTextSeg, 0x0000, 40},
        ScreenCase{"Columns132", 0x03, 132, 25, 0x2000, 0, pc::ColourTextSeg, 0x0000, 132},
        ScreenCase{"Columns255", 0x03, 255, 25, 0x4000, 0, pc::ColourTextSeg, 0x0000, 255},
        ScreenCase{"LowByteZeroGivesEmptyRows", 0x03, 0x0100, 25, 0x1000, 0, pc::ColourTextSeg, 0x0000, 0},
        ScreenCase{"HighByteIgnored", 0x03, 0x1250, 25, 0x1000, 0, pc::ColourTextSeg, 0x0000, 80},
        // Page 7 of 2480h bytes starts at FF80h: row 0 wraps after 64 cells.
        ScreenCase{"WrapsWithinSegment", 0x03, 80, 25, 0x2480, 7, pc::ColourTextSeg, 0xFF80, 80},
        ScreenCase{"MonoWrapsWithinSegment", 0x07, 80, 25, 0x2480, 7, pc::MonoTextSeg, 0xFF80, 80},
        // page x p beyond 64 KiB keeps its low word: 7 x 2500h = 10300h.
        ScreenCase{"PageOffsetLowWord", 0x03, 80, 25, 0x2500, 7, pc::ColourTextSeg, 0x0300, 80}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(KolsnapTest, WrappedRowTakesTheSegmentStartAfterItsEnd) {
    config.activePage = 7;
    config.regenSize = 0x2480;
    ASSERT_EQ(run(""), 0);
    const auto bytes = fileBytes("KOLSNAP.TXT");
    ASSERT_TRUE(bytes);
    // Cell 64 of row 0 is B800:0000, the screen's very first cell.
    EXPECT_EQ(static_cast<uint8_t>((*bytes)[69 + 63]), pc->byteAt(pc::ColourTextSeg, 0xFFFE));
    EXPECT_EQ(static_cast<uint8_t>((*bytes)[69 + 64]), pc->byteAt(pc::ColourTextSeg, 0x0000));
    EXPECT_EQ(bytes->substr(69 + 64, 16), pc->rowText(0).substr(0, 16));
}

TEST_F(KolsnapTest, PageSmallerThanColumnsTimes25Ends98) {
    struct Case {
        uint16_t pageSize;
        uint8_t columns;
    };
    for (const Case c : {Case{0x8000, 80}, Case{0xFFFF, 80}, Case{1999, 80}, Case{0, 1}, Case{3299, 132}}) {
        SCOPED_TRACE("page size " + std::to_string(c.pageSize) + ", " + std::to_string(c.columns) + " columns");
        config.regenSize = c.pageSize;
        config.columns = c.columns;
        EXPECT_EQ(run(""), 98);
        expectOneHook(98, "KOLSNAP.TXT");
        // The file was created before the test and stays behind empty.
        EXPECT_EQ(fileBytes("KOLSNAP.TXT"), std::string());
        EXPECT_EQ(callsOf(0x40), 0u);
        fs::remove(dir / "KOLSNAP.TXT");
    }
}

TEST_F(KolsnapTest, DosBelow3Ends99WithoutTouchingTheDisk) {
    config.dosMajor = 2;
    config.dosMinor = 11;
    EXPECT_EQ(run(" report.txt"), 99);
    EXPECT_TRUE(pc->records.fileCalls.empty());
    expectOneHook(99, std::nullopt);
    EXPECT_TRUE(directoryEmpty());

    config.dosMajor = 3;
    config.dosMinor = 0;
    EXPECT_EQ(run(" report.txt"), 0);
}

TEST_F(KolsnapTest, FullDiskKeepsWhatDosWrote) {
    config.faults.driveRoom['C'] = 300;
    EXPECT_EQ(run(""), 103);
    expectOneHook(103, "KOLSNAP.TXT");
    EXPECT_EQ(fileBytes("KOLSNAP.TXT"), expectedRecord("KOLSNAP.TXT", pc::ColourTextSeg, 0, 80).substr(0, 300));
    // The file is left to DOS to close.
    EXPECT_EQ(callsOf(0x3E), 0u);
}

TEST_F(KolsnapTest, ExistingFileIsAppendedTo) {
    const std::string old = std::string("earlier capture\r\n\x00\xFF\x1A", 20);
    testsupport::writeBytes(dir / "KOLSNAP.TXT", old);
    ASSERT_EQ(run(""), 0);
    const std::string record = expectedRecord("KOLSNAP.TXT", pc::ColourTextSeg, 0, 80);
    EXPECT_EQ(fileBytes("KOLSNAP.TXT"), old + record);
    EXPECT_EQ(callsOf(0x3C), 0u);
    ASSERT_EQ(run(""), 0);
    EXPECT_EQ(fileBytes("KOLSNAP.TXT"), old + record + record);
}

// A failing DOS call ends the run with its own code.
TEST_F(KolsnapTest, FailingDosCallGivesItsCode) {
    struct Case {
        const char* label;
        uint8_t function;
        uint16_t code;
        bool fileExists;  // before the run
        std::optional<std::string> hookFile;
        std::optional<std::string> fileAfter;
    };
    const std::string old = "old";
    const Case cases[] = {
        {"resize", 0x4A, 0x0108, false, std::nullopt, std::nullopt},
        {"create", 0x3C, 0x0105, false, "KOLSNAP.TXT", std::nullopt},
        {"move to the end", 0x42, 0x0106, true, "KOLSNAP.TXT", old},
        // An open refused for another reason than a missing file tries no
        // create, which would cut the existing capture file to nothing.
        {"open refused, no handle free", 0x3D, 0x0104, true, "KOLSNAP.TXT", old},
        {"open refused, access denied", 0x3D, 0x0105, true, "KOLSNAP.TXT", old},
        {"write", 0x40, 0x0105, false, "KOLSNAP.TXT", ""},
        {"close", 0x3E, 0x0106, false, "KOLSNAP.TXT", expectedRecord("KOLSNAP.TXT", pc::ColourTextSeg, 0, 80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(dir / "KOLSNAP.TXT");
        if (c.fileExists) testsupport::writeBytes(dir / "KOLSNAP.TXT", old);
        config.faults.calls = {{c.function, 1, c.code}};
        const uint8_t low = static_cast<uint8_t>(c.code);
        EXPECT_EQ(run(""), low);
        expectOneHook(low, c.hookFile);
        EXPECT_EQ(fileBytes("KOLSNAP.TXT"), c.fileAfter);
    }
}

TEST_F(KolsnapTest, FullFrameStackEnds95ThroughTheSameEnd) {
    const uint8_t level = run("", [](snap::Kolsnap& s) {
        s.rt.FrameStack.top = lib::FrameCount * lib::FrameSlots;
    });
    EXPECT_EQ(level, 95);
    expectOneHook(95, std::nullopt);
    EXPECT_TRUE(pc->records.fileCalls.empty());
}

}  // namespace
