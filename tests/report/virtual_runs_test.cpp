// Report files that Kolvex itself writes on the virtual PC, read back: one
// run, several runs on different machines, a run whose disk filled while it
// wrote its record, and a run appended after that.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/virtual/programs.h"
#include "tests/support/click_clock.h"
#include "tests/support/files.h"
#include "tools/report/report_output.h"
#include "tools/report/report_reader.h"
#include "tools/report/tick_ranges.h"

namespace {

namespace fs = std::filesystem;
using report::Record;

// Elapsed ticks of the nine timed tests, in running order of their lines
// (1, 2, 4, 5, 7, 8, 9, 10, 11), and the numerators of all thirteen lines.
struct Timing {
    uint32_t ticks[9];
};
constexpr uint32_t Numerators[14] = {18200, 36400, 54600,  36400,  36400,  72800,  36400,
                                     72800, 72800, 145600, 36400, 364000, 491400, 0};

// The figures a run with these ticks must show, by running order.
std::vector<uint64_t> expectedRates(const Timing& t) {
    const uint32_t* e = t.ticks;
    uint32_t g1 = e[0] + e[1], g2 = e[2] + e[3], g3 = e[4] + e[5] + e[6] + e[7] + e[8];
    uint32_t divisors[13] = {e[0], e[1], g1, e[2], e[3], g2, e[4], e[5], e[6], e[7], e[8], g3, g1 + g2 + g3};
    std::vector<uint64_t> rates;
    for (int i = 0; i < 13; ++i) rates.push_back(Numerators[i] / divisors[i]);
    return rates;
}

// The keys of the run; at each key read it keeps row 21 of the screen, so
// that after the closing prompt's key it holds the finished panel's row.
struct KeysWatchingRow21 : vpc::Devices {
    std::deque<uint8_t> keys;
    std::string row21;
    int readKey() override {
        row21 = vpc::current()->rowText(21);
        if (keys.empty()) return -1;
        uint8_t key = keys.front();
        keys.pop_front();
        return key;
    }
};

struct Machine {
    std::string title;
    std::string tail;
    uint8_t dosMajor = 6, dosMinor = 22;
    uint8_t modelByte = 0xFC;
    uint16_t equipment = 0xD426;
    uint16_t extendedKB = 15360;
    uint8_t cmos14 = 0x26;
    uint8_t rows = 25;
    uint16_t regenSize = 0x1000;
    pc::DosDate date = {2024, 2, 29, 4};
    pc::DosTime start = {13, 5, 9, 0};
    pc::DosTime stop = {13, 6, 41, 0};
    Timing timing = {{10, 30, 20, 10, 2, 3, 4, 2, 6}};
};

class KolvexReports : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "c");
        fs::create_directories(root / "d");
    }

    // One whole Kolvex run: the title typed, Enter, a key at the end.
    uint8_t run(const Machine& m, uint64_t roomOnC = 0) {
        vpc::Config config;
        config.drives['C'] = root / "c";
        config.drives['D'] = root / "d";
        config.currentDrive = 2;
        config.dosMajor = m.dosMajor;
        config.dosMinor = m.dosMinor;
        config.modelByte = m.modelByte;
        config.equipment = m.equipment;
        config.cmos[pc::CmosEquipment] = m.cmos14;
        config.cmos[pc::CmosExtendedLow] = static_cast<uint8_t>(m.extendedKB);
        config.cmos[pc::CmosExtendedHigh] = static_cast<uint8_t>(m.extendedKB >> 8);
        config.rows = m.rows;
        config.regenSize = m.regenSize;
        config.date = m.date;
        config.time = m.start;
        if (roomOnC) config.faults.driveRoom['C'] = roomOnC;
        KeysWatchingRow21 keys;
        for (char c : m.title) keys.keys.push_back(static_cast<uint8_t>(c));
        keys.keys.push_back('\r');
        keys.keys.push_back(' ');
        config.devices = &keys;
        testsupport::ClickClock clock = testsupport::wholeRunClock(m.timing.ticks, m.stop);
        clock.install(config);
        vpc::VirtualPc pc(config);
        vpc::KolvexRun r = vpc::runKolvex(pc, m.tail);
        EXPECT_FALSE(r.result.inputEnded);
        // The instruction rate as the screen showed it, for the check below.
        screens.push_back(keys.row21);
        return r.result.level;
    }

    std::string reportBytes() const { return testsupport::readBytes(root / "c" / "KOLVEX.RPT"); }

    testsupport::ScratchDir root{"kolvex-report-runs"};  // drives C and D
    std::vector<std::string> screens;  // row 21 of each run's last screen
};

// Thousandths of MIpS from the cells of row 21 at columns 30-38, read here
// by their digits alone.
uint64_t screenInstructionRate(const std::string& row21) {
    uint64_t v = 0;
    for (char c : row21.substr(30, 9))
        if (c >= '0' && c <= '9') v = v * 10 + static_cast<uint64_t>(c - '0');
    return v;
}

void expectRun(const Record& r, const Machine& m, const std::string& screenRow21, const char* equipment,
               const char* model, const char* memory, char drive, const char* dos, const char* date,
               const char* start, const char* stop) {
    EXPECT_EQ(r.title, m.title);
    EXPECT_EQ(r.testDrive, drive);
    EXPECT_EQ(r.testPath, std::string(1, drive) + ":\\$KX10B$");
    EXPECT_EQ(r.modelCode, model);
    EXPECT_EQ(r.memoryText, memory);
    EXPECT_EQ(r.equipment, equipment);
    EXPECT_EQ(r.verify, "OFF");
    EXPECT_EQ(r.startTime, start);
    EXPECT_EQ(r.stopTime, stop);
    if (dos) {
        EXPECT_EQ(r.dosVersion, dos);
        EXPECT_EQ(r.programVersion, "1.0B");
        EXPECT_EQ(r.date, date);
        EXPECT_EQ(r.message, "\u25BA Writing Benchmark results to C:Kolvex.Rpt ...");
    } else {
        // A 50-line screen: the footer is below the 25 recorded rows.
        EXPECT_FALSE(r.dosVersion);
        EXPECT_FALSE(r.date);
        EXPECT_FALSE(r.message);
    }
    std::vector<uint64_t> rates = expectedRates(m.timing);
    for (int line = 1; line <= 13; ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        ASSERT_TRUE(r.figure(line)->present);
        EXPECT_EQ(r.figure(line)->value, rates[static_cast<size_t>(line - 1)]);
        EXPECT_EQ(r.figure(line)->unit, report::Unit::KBytesPerSec);
    }
    const report::Figure* ips = r.figure(14);
    ASSERT_TRUE(ips->present);
    EXPECT_EQ(ips->unit, report::Unit::MIpS);
    EXPECT_GT(ips->value, 0u);
    EXPECT_EQ(ips->value, screenInstructionRate(screenRow21));
}

const Machine Rig486 = [] {
    Machine m;
    m.title = "Rig 486DX2-66 VLB, 8 MB, C: 12 mSec";
    return m;
}();

TEST_F(KolvexReports, OneRunReadsBackEveryField) {
    ASSERT_EQ(run(Rig486), 0);
    std::string bytes = reportBytes();
    auto result = report::readReport(bytes);
    ASSERT_TRUE(result.ok()) << (result.damage.empty() ? "" : result.damage[0].describe());
    ASSERT_EQ(result.records.size(), 1u);
    const Record& r = result.records[0];
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.length, bytes.size());
    EXPECT_EQ(r.length, 2 + Rig486.title.size() + 1 + 4 + 2052);
    // D426h: game port, three printers, two serial ports, a coprocessor;
    // CMOS 14h = 26h has no diskette bit.
    expectRun(r, Rig486, screens[0], "G P3 S2 U ab", "AT", "16256", 'C', "6.22", "Thu Feb 29 2024  60",
              " 1:05:09 pm", " 1:06:41 pm");
    // The figures above 65535 are shown whole.
    EXPECT_EQ(r.figure(10)->shown, "72,800");
}

TEST_F(KolvexReports, SeveralRunsOnDifferentMachines) {
    Machine xt;
    // 100 characters: the title runs on into the row below the title row.
    xt.title = std::string("Clone 386SX-16, DOS 7.10, drive D: tested, title long enough to wrap ") +
               std::string(31, '#');
    ASSERT_EQ(xt.title.size(), 100u);
    xt.tail = " d";
    xt.dosMajor = 7;
    xt.dosMinor = 10;
    xt.modelByte = 0xF8;
    xt.equipment = 0x4423;
    xt.date = {2024, 1, 5, 5};
    xt.start = {9, 5, 1, 0};
    xt.stop = {22, 0, 0, 0};
    xt.timing = {{40, 20, 2, 3, 9, 11, 13, 17, 19}};

    Machine tall;
    tall.title = "Same rig, 50-line screen";
    tall.rows = 50;
    tall.regenSize = 8000;
    tall.extendedKB = 3072;
    tall.cmos14 = 0x41;
    tall.start = {0, 7, 3, 0};
    tall.stop = {12, 0, 0, 0};

    ASSERT_EQ(run(Rig486), 0);
    ASSERT_EQ(run(xt), 0);
    ASSERT_EQ(run(tall), 0);
    auto result = report::readReport(reportBytes());
    ASSERT_TRUE(result.ok()) << (result.damage.empty() ? "" : result.damage[0].describe());
    ASSERT_EQ(result.records.size(), 3u);
    for (const Record& r : result.records) EXPECT_TRUE(r.complete);
    EXPECT_EQ(result.records[1].offset, result.records[0].length);
    EXPECT_EQ(result.records[1].length, 107u + 2052u);
    expectRun(result.records[0], Rig486, screens[0], "G P3 S2 U ab", "AT", "16256", 'C', "6.22",
              "Thu Feb 29 2024  60", " 1:05:09 pm", " 1:06:41 pm");
    // Model F8h: no memory size and no diskette letters; 4423h gives g P1 S2 U.
    expectRun(result.records[1], xt, screens[1], "g P1 S2 U ab", "F8", "--- 0", 'D', "7.10",
              "Fri Jan  5 2024   5", " 9:05:01 am", "10:00:00 pm");
    expectRun(result.records[2], tall, screens[2], "G P3 S2 U AB", "AT", " 3968", 'C', nullptr, nullptr,
              " 0:07:03 am", "12:00:00 pm");
    EXPECT_EQ(result.records[2].memoryKB, 3968u);
}

TEST_F(KolvexReports, DiskFullInTheLastRecordAndARunAfterIt) {
    ASSERT_EQ(run(Rig486), 0);
    const size_t first = reportBytes().size();
    // The test file goes to drive D; drive C has room for the title record
    // and 1000 bytes of the rows: row 12 gets 16 of its 82 bytes.
    Machine cut = Rig486;
    cut.title = "Run whose disk filled";
    cut.tail = " d";
    const size_t titleRecord = 2 + cut.title.size() + 1 + 4;
    ASSERT_EQ(run(cut, titleRecord + 1000), 103);
    std::string bytes = reportBytes();
    ASSERT_EQ(bytes.size(), first + titleRecord + 1000);

    auto result = report::readReport(bytes);
    ASSERT_EQ(result.records.size(), 2u);
    ASSERT_EQ(result.damage.size(), 1u);
    EXPECT_EQ(result.damage[0].record, 2u);
    EXPECT_EQ(result.damage[0].row, 12);
    EXPECT_EQ(result.damage[0].what, "the file ends in row 12, after 16 of its 82 bytes");
    EXPECT_EQ(result.damage[0].offset, first + titleRecord + 12 * 82);
    EXPECT_TRUE(result.records[0].complete);
    const Record& r = result.records[1];
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.title, cut.title);
    EXPECT_EQ(r.testDrive, 'D');
    EXPECT_EQ(r.equipment, "G P3 S2 U ab");
    std::vector<uint64_t> rates = expectedRates(cut.timing);
    for (int line = 1; line <= 6; ++line) EXPECT_EQ(r.figure(line)->value, rates[line - 1]) << line;
    for (int line = 7; line <= 14; ++line) EXPECT_FALSE(r.figure(line)->present) << line;
    EXPECT_FALSE(r.startTime);

    // Room again: the next run appends after the part record.
    Machine after = Rig486;
    after.title = "Run after the full disk";
    ASSERT_EQ(run(after), 0);
    result = report::readReport(reportBytes());
    ASSERT_EQ(result.records.size(), 3u);
    ASSERT_EQ(result.damage.size(), 1u);
    EXPECT_EQ(result.damage[0].record, 2u);
    EXPECT_EQ(result.damage[0].row, 12);
    EXPECT_EQ(result.damage[0].what, "row 12 is cut short after 16 bytes: the next record starts there");
    EXPECT_TRUE(result.records[2].complete);
    EXPECT_EQ(result.records[2].number, 3u);
    expectRun(result.records[2], after, screens[2], "G P3 S2 U ab", "AT", "16256", 'C', "6.22",
              "Thu Feb 29 2024  60", " 1:05:09 pm", " 1:06:41 pm");
}

// The ticks behind each figure found again from the record alone, and the
// range of true rates they allow, for ticks the test chose.
TEST_F(KolvexReports, TicksAndRangesFromTheFigures) {
    Machine m = Rig486;
    m.title = "Scripted ticks";
    // Lines 1, 2, 4, 5, 7, 8, 9, 10, 11.
    m.timing = {{300, 2, 1, 1, 2, 3, 4, 2, 6}};
    ASSERT_EQ(run(m), 0);
    auto result = report::readReport(reportBytes());
    ASSERT_TRUE(result.ok());
    const Record& r = result.records[0];
    std::vector<uint64_t> rates = expectedRates(m.timing);
    for (int line = 1; line <= 13; ++line) ASSERT_EQ(r.figure(line)->value, rates[line - 1]) << line;
    EXPECT_EQ(report::recordTiming(r), report::Timing::Ticks);

    constexpr double None = -1;  // no high: a lower bound
    struct Case {
        int line;
        const char* why;
        std::vector<uint64_t> ticks;
        double low, high;
        const char* shown;
    };
    const Case cases[] = {
        // 18200 div 299 to 303 all give 60.
        {1, "several counts fit", {299, 300, 301, 302, 303}, 18200.0 / 303, 18200.0 / 298, "60"},
        {2, "two ticks", {2}, 18200, 36400, "18,200"},
        // 54600 div 302 and 303 give 180; the tests' own counts sum to 301..305.
        {3, "a composite", {302, 303}, 54600.0 / 303, 54600.0 / 300, "180"},
        {4, "one tick", {1}, 36400, None, "\u2265" "36,400"},
        {5, "one tick", {1}, 36400, None, "\u2265" "36,400"},
        {6, "a composite of two one-tick tests", {2}, 36400, None, "\u2265" "36,400"},
        {7, "two ticks", {2}, 18200, 36400, "18,200"},
        {8, "three ticks", {3}, 72800.0 / 3, 36400, "24,266"},
        {11, "six ticks", {6}, 36400.0 / 6, 36400.0 / 5, "6,066"},
        {12, "a composite of five tests, 17 ticks", {17}, 364000.0 / 17, 364000.0 / 12, "21,411"},
        // 491400 div 321 only; the parts allow 321 or 322.
        {13, "the composite of all nine", {321}, 491400.0 / 321, 491400.0 / 312, "1,530"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.why);
        size_t index = static_cast<size_t>(r.figure(c.line) - r.figures.data());
        std::optional<report::TickRange> t = report::tickRange(r, index);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->counts(), c.ticks);
        EXPECT_NEAR(t->low, c.low, 1e-9);
        if (c.high == None) {
            EXPECT_FALSE(t->high);
            EXPECT_TRUE(t->lowerBound());
        } else {
            ASSERT_TRUE(t->high);
            EXPECT_NEAR(*t->high, c.high, 1e-9);
            EXPECT_FALSE(t->lowerBound());
        }
        EXPECT_EQ(report::figureText(r, index), c.shown);
    }
    EXPECT_FALSE(report::tickRange(r, 13));  // the instruction rate is no count of ticks

    std::vector<report::Source> sources = {{"KOLVEX.RPT", result}};
    auto runs = report::collectRuns(sources);
    std::string json = report::formatJson(runs, sources);
    EXPECT_NE(json.find("{\"line\": 1, \"label\": \"Algorithm Data Write Transfer\", \"unit\": \"kBytes/Sec\", "
                        "\"composite\": false, \"value\": 60, \"shown\": \"60\", \"text\": \"60\", \"ratio_to_first\": null, "
                        "\"ticks\": [299, 300, 301, 302, 303], \"low\": 60.066, \"high\": 61.074}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"line\": 4, \"label\": \"Buffered 32kB Write Transfer\", \"unit\": \"kBytes/Sec\", "
                        "\"composite\": false, \"value\": 36400, \"shown\": \"36,400\", \"text\": \"\u2265" "36,400\", \"ratio_to_first\": null, "
                        "\"ticks\": [1], \"low\": 36400, \"high\": null}"),
              std::string::npos);
    EXPECT_NE(json.find("\"line\": 3, \"label\": \"Composite R/W Rate { NORMALized }\", \"unit\": \"kBytes/Sec\", "
                        "\"composite\": true, \"value\": 180, \"shown\": \"180\", \"text\": \"180\", \"ratio_to_first\": null, "
                        "\"ticks\": [302, 303], \"low\": 180.198, \"high\": 182}"),
              std::string::npos);
    EXPECT_NE(json.find("\"line\": 14, \"label\": \"Instruction rate\", \"unit\": \"MIpS\", \"composite\": false, "
                        "\"value\": "),
              std::string::npos);
    EXPECT_EQ(json.find("\"ticks\": ", json.find("\"line\": 14")), std::string::npos);
    EXPECT_NE(json.find("\"timing\": \"ticks\""), std::string::npos);

    // CSV: the same as columns; in the order of the panel, line 2 comes first.
    std::string csv = report::formatCsv(runs);
    EXPECT_NE(csv.find(",ticks,"), std::string::npos);
    EXPECT_NE(csv.find(",2,18200,36400,299 300 301 302 303,60.066,61.074,302 303,180.198,182,"), std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",1,36400,,1,36400,,2,36400,,"), std::string::npos) << csv;

    // The table marks the lower bounds and says what the mark means.
    std::string table = report::formatTable(runs);
    EXPECT_NE(table.find("\u2265" "36,400"), std::string::npos);
    EXPECT_NE(table.find("\u2265 a lower bound"), std::string::npos);
    std::string ranged = report::formatTable(runs, {80, false, true});
    EXPECT_NE(ranged.find("60\u201362"), std::string::npos) << ranged;  // 60.066 to 61.074, widened
    EXPECT_NE(ranged.find("36,400\u2013\u221E"), std::string::npos);
    EXPECT_NE(ranged.find("21,411\u201330,334"), std::string::npos);
}

// A record that Kolvex makes in the precise mode, on the host's clock as the
// host program times it, reads as precise: every figure marked, no ticks or
// range behind any, and each view says which timing the run used.
TEST_F(KolvexReports, PreciseRunReadsAsPrecise) {
    vpc::Config config;
    config.drives['C'] = root / "c";
    config.ticks.mode = vpc::TickSource::Mode::HostClock;
    config.environment = {"KOLVEX=PRECISE"};
    config.recordFileCalls = false;
    const std::string keys = "Precise run\r ";
    config.keys.assign(keys.begin(), keys.end());
    vpc::VirtualPc pc(config);
    vpc::KolvexRun r = vpc::runKolvex(pc, "");
    ASSERT_EQ(r.result.level, 0);

    std::string bytes = reportBytes();
    auto result = report::readReport(bytes);
    ASSERT_TRUE(result.ok()) << (result.damage.empty() ? "" : result.damage[0].describe());
    ASSERT_EQ(result.records.size(), 1u);
    const Record& rec = result.records[0];
    EXPECT_EQ(report::recordTiming(rec), report::Timing::Precise);
    for (int line = 1; line <= 13; ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        const report::Figure* f = rec.figure(line);
        ASSERT_TRUE(f->present);
        EXPECT_TRUE(f->precise);
        EXPECT_GT(f->value, 0u);
    }
    EXPECT_FALSE(rec.figure(14)->precise);  // the instruction rate has one form

    std::vector<report::Source> sources{{"KOLVEX.RPT", result}};
    std::vector<report::Run> runs = report::collectRuns(sources);
    std::string json = report::formatJson(runs, sources);
    EXPECT_NE(json.find("\"timing\": \"precise\""), std::string::npos);
    EXPECT_EQ(json.find("\"ticks\": "), std::string::npos) << json;
    std::string table = report::formatTable(runs, {80, false, true});
    EXPECT_EQ(table.find("\u2265"), std::string::npos) << table;
    EXPECT_NE(table.find("precise"), std::string::npos) << table;
    EXPECT_NE(report::formatCsv(runs).find("precise"), std::string::npos);
}

}  // namespace
