// The report file on the virtual PC: the record byte for byte, appending,
// the calls it takes and the level a failure leaves for the run's end.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/kolvex.h"
#include "measure_fixture.h"
#include "platform/virtual/virtual_pc.h"

namespace {

namespace fs = std::filesystem;
using measure::KolvexTest;

// Runs bench::appendReport on a virtual PC and compares both the bytes left in the host directory
// and the DOS calls that put them there. A test sets the title, any host file and any fault first.
// Then report() fills the screen with a pattern chosen by a seed and makes the run, and
// expectedRecord() rebuilds the record from the same seed. Each later run in a test needs
// freshState() first, and the title again if a record is to be written, while the host file stays
// and so shows appending.
constexpr char ReportHostName[] = "KOLVEX.RPT";
const std::string Title = std::string("? Test rig 486DX2-66 ") + "\r\n\r\n";

// Every cell different, NULs, line-end bytes and the markers among them;
// attributes that would show if they were taken for characters.
uint8_t charOf(int row, int col, int seed) { return static_cast<uint8_t>(row * 80 + col * 3 + seed); }
// The sum is exclusive-ored with F0h, so cell (0,0) has F0h and cell (24,79), with the sum 103
// (67h), has 97h.
uint8_t attrOf(int row, int col) { return static_cast<uint8_t>(0xF0 ^ (row + col)); }

void fillScreen(vpc::VirtualPc& pc, int rows, int seed) {
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < 80; ++col) pc.setCell(row, col, charOf(row, col, seed), attrOf(row, col));
}

// The title is 25 bytes. 25 rows of 80 characters and CR LF make 2050 more, and the closing CR LF
// brings the part after the title to 2052.
std::string expectedRecord(int seed) {
    std::string record = Title;
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) record += static_cast<char>(charOf(row, col, seed));
        record += "\r\n";
    }
    return record + "\r\n";
}

class ReportTest : public KolvexTest {
protected:
    void SetUp() override {
        KolvexTest::SetUp();
        setTitle();
    }
    // The bytes are copied without a terminator, so titleLength alone tells where the title ends.
    // It is one byte wide, which limits a test title to 255 characters.
    void setTitle() {
        std::memcpy(k->TitleRecord, Title.data(), Title.size());
        k->titleLength = static_cast<uint8_t>(Title.size());
    }
    void writeHostFile(const std::string& bytes) { testsupport::writeBytes(dir / ReportHostName, bytes); }
    vpc::RunResult report(int seed, int rows = 25) {
        config.rows = static_cast<uint8_t>(rows);
        // The screen is filled in the callback because the virtual PC it needs is handed over
        // there.
        return run(bench::appendReport, [&](vpc::VirtualPc& vm) { fillScreen(vm, rows, seed); });
    }
    // A record that could not be written leaves its level for the run's end
    // and returns: no exit, no hook yet, the report named.
    void expectReportLevel(uint8_t level) const {
        EXPECT_FALSE(pc->records.exitLevel.has_value());
        EXPECT_TRUE(pc->records.hookCalls.empty());
        EXPECT_EQ(k->reportLevel, level);
        // The name is expected after a good record too, so level 0 is checked through here as
        // well.
        EXPECT_STREQ(k->CurrentFileName, "Kolvex.Rpt");
    }
};

TEST_F(ReportTest, NewFileHoldsTitleAndTwentyFiveRowsOfTheFiftyRowScreen) {
    report(1, 50);
    expectReportLevel(0);
    const auto bytes = fileBytes(ReportHostName);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_EQ(bytes->size(), Title.size() + 2052);
    // Fifty rows were filled but expectedRecord has 25, so a record that followed the screen's
    // real height would fail here.
    EXPECT_TRUE(*bytes == expectedRecord(1));
    // The characters include 00h, AEh and AFh, written as they stand.
    EXPECT_NE(bytes->find(std::string(1, '\0')), std::string::npos);
    // With seed 1, AFh stands at row 0, column 58 (58 * 3 + 1 = 175), and 00h at row 3, column 5
    // (240 + 15 + 1 = 256, cut to a byte).
    EXPECT_NE(bytes->find('\xAF'), std::string::npos);
    EXPECT_NE(bytes->find('\xAE'), std::string::npos);

    // Open (fails: no file), create, 2027 writes, close.
    const auto& calls = pc->records.fileCalls;
    // One write for the title, 25 * 81 for the rows and one for the last CR LF give the 2027.
    ASSERT_EQ(calls.size(), 2u + 2027u + 1u);
    EXPECT_EQ(calls[0].function, 0x3D);
    EXPECT_EQ(calls[0].path, "Kolvex.Rpt");
    EXPECT_EQ(calls[0].count, 2);
    EXPECT_TRUE(calls[0].carry);
    EXPECT_EQ(calls[1].function, 0x3C);
    EXPECT_EQ(calls[1].path, "Kolvex.Rpt");
    EXPECT_FALSE(calls[1].carry);
    std::vector<uint16_t> sizes;
    for (size_t i = 2; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i].function, 0x40);
        // The create returned the handle in AX, and the writes must go to that one.
        EXPECT_EQ(calls[i].handle, calls[1].ax);
        sizes.push_back(calls[i].count);
    }
    std::vector<uint16_t> expectedSizes{static_cast<uint16_t>(Title.size())};
    for (int row = 0; row < 25; ++row) {
        expectedSizes.insert(expectedSizes.end(), 80, 1);
        expectedSizes.push_back(2);
    }
    expectedSizes.push_back(2);
    EXPECT_EQ(sizes, expectedSizes);
    EXPECT_EQ(calls.back().function, 0x3E);
    EXPECT_STREQ(k->CurrentFileName, "Kolvex.Rpt");
}

TEST_F(ReportTest, TwoRunsAppendAfterWhatTheFileHeld) {
    writeHostFile("older record\r\n");
    report(1);
    expectReportLevel(0);
    EXPECT_EQ(pc->records.fileCalls[0].function, 0x3D);
    EXPECT_FALSE(pc->records.fileCalls[0].carry);
    // The open succeeded, so a seek takes the place of the create, which would have emptied the
    // file.
    EXPECT_EQ(pc->records.fileCalls[1].function, 0x42);
    EXPECT_EQ(pc->records.fileCalls[1].count, 2);  // from the end

    freshState();
    setTitle();
    report(7);
    expectReportLevel(0);
    EXPECT_TRUE(*fileBytes(ReportHostName) == "older record\r\n" + expectedRecord(1) + expectedRecord(7));
}

TEST_F(ReportTest, BypassedTitleTouchesNoReport) {
    k->ReportSkipped = true;
    report(1);
    EXPECT_TRUE(pc->records.fileCalls.empty());
    EXPECT_TRUE(fs::is_empty(dir.path()));

    writeHostFile("kept");
    freshState();
    k->ReportSkipped = true;
    report(1);
    EXPECT_TRUE(pc->records.fileCalls.empty());
    EXPECT_EQ(fileBytes(ReportHostName), std::optional<std::string>("kept"));
    // The name is still unset, so a later failure would not be put down to the report.
    EXPECT_EQ(k->CurrentFileName, nullptr);
}

TEST_F(ReportTest, ReadOnlyReportEndsWithAccessDenied) {
    writeHostFile("kept");
    fs::permissions(dir / ReportHostName, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    report(1);
    expectReportLevel(5);
    // The open's refusal ends the record: a create would cut the report.
    ASSERT_EQ(pc->records.fileCalls.size(), 1u);
    EXPECT_EQ(pc->records.fileCalls[0].function, 0x3D);
    EXPECT_EQ(fileBytes(ReportHostName), std::optional<std::string>("kept"));
}

TEST_F(ReportTest, FullDiskDuringTheRowsEndsWithOneHundredThreeAndKeepsThePart) {
    // 500 bytes after the title hold six whole rows (492) and eight characters. The write that
    // finds no room is the ninth character of the seventh row.
    config.faults.driveRoom['C'] = Title.size() + 500;
    report(3);
    expectReportLevel(103);
    EXPECT_TRUE(*fileBytes(ReportHostName) == expectedRecord(3).substr(0, Title.size() + 500));
    const vpc::FileCall& last = pc->records.fileCalls.back();
    EXPECT_EQ(last.function, 0x40);  // left open for DOS to close
    EXPECT_EQ(last.count, 1);
    // DOS reports a full disk without an error code, by a count smaller than asked: 0 of 1 here.
    EXPECT_EQ(last.ax, 0);
}

TEST_F(ReportTest, FailingDosCallPassesItsCode) {
    struct Case {
        uint8_t function;
        uint16_t code;
        bool existing;
    };
    const Case cases[] = {
        {0x42, pc::DosError::InvalidHandle, true},
        {0x3D, pc::DosError::TooManyOpenFiles, true},  // no create after this open
        {0x3D, pc::DosError::AccessDenied, true},
        {0x3C, pc::DosError::PathNotFound, false},
        {0x40, pc::DosError::AccessDenied, true},
        {0x3E, pc::DosError::InvalidHandle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.function));
        dir.clear();
        if (c.existing) writeHostFile("old");
        // The 1 picks the first call of that function, so for 40h the title's own write fails and
        // no row is reached.
        config.faults.calls = {{c.function, 1, c.code}};
        freshState();
        setTitle();
        report(1);
        expectReportLevel(static_cast<uint8_t>(c.code));
        // The failing call is also the last one: after a failed seek or write not even a close
        // follows.
        EXPECT_EQ(pc->records.fileCalls.back().function, c.function);
        if (c.function == 0x3D) EXPECT_EQ(fileBytes(ReportHostName), std::optional<std::string>("old"));
    }
}

}  // namespace
