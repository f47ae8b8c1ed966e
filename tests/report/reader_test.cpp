/*
 * Runs readReport over fixture files and altered copies of them, and checks the decoded records,
 * the damage list and the text helpers. Shared constants and rowAt turn a row number into a byte
 * offset, so that a test can cut or change a file at a chosen cell. Intact files come first and
 * must give their fields without damage. Damaged ones follow, where wording, order and offset of
 * the messages are part of what is checked. A seeded random test then holds the general rules
 * between records and damage, and a file of two DOSBox runs closes the set.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/report/fixture_files.h"
#include "tools/report/cp437.h"
#include "tools/report/report_reader.h"

namespace {

using report::Damage;
using report::Figure;
using report::readReport;
using report::Record;
using report::Unit;

struct Expected {
    int line;
    uint64_t value;
    const char* shown;
};

void expectFigures(const Record& r, std::initializer_list<Expected> expected) {
    for (const Expected& e : expected) {
        SCOPED_TRACE("line " + std::to_string(e.line));
        const Figure* f = r.figure(e.line);
        // A fatal failure leaves this helper alone, not the test that called it. It has to come
        // before the dereferences below.
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->present);
        EXPECT_EQ(f->value, e.value);
        EXPECT_EQ(f->shown, e.shown);
        EXPECT_EQ(f->unit, e.line == 14 ? Unit::MIpS : Unit::KBytesPerSec);
    }
}

// Shared by the tests that read the first run from one.Rpt, from two.Rpt and from a copy with its
// CRs removed, so a change to that run in one fixture has to be made in the other too.
void expectFirstRun(const Record& r) {
    EXPECT_EQ(r.title, "Qorv 386DX-33 Kunde M\u00FCller, 4 MB, C: 17 mSec");
    // The same title as stored: code page 437 has the u with umlaut as the single byte 81 hex,
    // where the decoded title holds a UTF-8 sequence.
    EXPECT_EQ(r.titleBytes, "Qorv 386DX-33 Kunde M\x81ller, 4 MB, C: 17 mSec");
    EXPECT_EQ(r.date, "Thu Feb 29 2024  60");
    // The last number of the date text, 60, is the day of the year: 31 days of January plus 29 of
    // February.
    EXPECT_EQ(r.dayOfYear, 60u);
    EXPECT_EQ(r.startTime, " 1:05:09 pm");
    EXPECT_EQ(r.stopTime, " 1:06:41 pm");
    EXPECT_EQ(r.programVersion, "1.0B");
    EXPECT_EQ(r.dosVersion, "6.22");
    EXPECT_EQ(r.modelCode, "AT");
    EXPECT_EQ(r.memoryText, "16256");
    EXPECT_EQ(r.memoryKB, 16256u);
    EXPECT_EQ(r.equipment, "G P1 S2 U AB");
    EXPECT_EQ(r.verify, "OFF");
    EXPECT_EQ(r.testDrive, 'C');
    EXPECT_EQ(r.testPath, "C:\\$KX10B$");
    EXPECT_EQ(r.message, "\u25BA Writing Benchmark results to C:Kolvex.Rpt ...");
    expectFigures(r, {{1, 1005, "1,005"},
                      {2, 1365, "1,365"},
                      {3, 1213, "1,213"},
                      {4, 45, "45"},
                      {5, 7264, "7,264"},
                      {6, 12345, "12,345"},
                      {7, 36400, "36,400"},
                      {8, 65535, "65,535"},
                      {9, 72800, "72,800"},
                      {10, 145600, "145,600"},
                      {11, 0, "0"},
                      {12, 40444, "40,444"},
                      {13, 491400, "491,400"},
                      {14, 4150, "4.150"}});
}

TEST(ReportReader, OneRecordGivesEveryField) {
    std::string bytes = fixtureBytes("one.Rpt");
    // 51 bytes are the title record: "? ", 44 title characters, one blank cell and CR LF CR LF.
    // 2052 are 25 rows of 80 cells with CR LF, 2050 in all, and the CR LF that closes the record.
    ASSERT_EQ(bytes.size(), 51u + 2052u);
    auto result = readReport(bytes);
    ASSERT_EQ(result.records.size(), 1u);
    // The streamed text is evaluated just when the check fails, which means that damage holds an
    // entry, so index 0 exists whenever it is used.
    EXPECT_TRUE(result.damage.empty()) << result.damage[0].describe();
    const Record& r = result.records[0];
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.number, 1u);
    EXPECT_EQ(r.offset, 0u);
    EXPECT_EQ(r.length, bytes.size());
    expectFirstRun(r);
    // The rows are kept byte for byte: the NULs behind the label and the
    // figure, and the hidden markers as characters.
    ASSERT_TRUE(r.rows[7]);
    EXPECT_EQ((*r.rows[7])[8], '\xAF');
    EXPECT_EQ((*r.rows[7])[44], '\0');
    EXPECT_EQ((*r.rows[7])[66], '\0');
    EXPECT_EQ((*r.rows[7])[68], '\xAE');
    EXPECT_EQ((*r.rows[21])[50], '\0');
}

TEST(ReportReader, RecordsFollowOneAnother) {
    std::string bytes = fixtureBytes("two.Rpt");
    auto result = readReport(bytes);
    ASSERT_EQ(result.records.size(), 2u);
    EXPECT_TRUE(result.damage.empty()) << result.damage[0].describe();
    expectFirstRun(result.records[0]);

    const Record& r = result.records[1];
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.number, 2u);
    // Offsets count from the start of the file, so record 2 begins where the 2103 bytes of record
    // 1 end.
    EXPECT_EQ(r.offset, 51u + 2052u);
    // 100 characters typed from column 2 run on into the row below: the
    // record holds 103 cells and CR LF CR LF.
    EXPECT_EQ(r.length, 107u + 2052u);
    ASSERT_EQ(r.titleBytes.size(), 100u);
    // The count of 84 is in UTF-8 bytes: 82 ASCII characters and the two bytes of the closing
    // glyph.
    EXPECT_EQ(r.title.substr(0, 84),
              "DOSBox 0.74-3 at 6000 fixed cycles, SB16, 16 MB EMS+XMS, drive D: mounted on ext4 "
              "\u00BB");
    EXPECT_NE(r.title.find("\u00BB\u00AB, run #2 ok....."), std::string::npos);
    EXPECT_EQ(r.date, "Tue Jan  1 1980   1");
    EXPECT_EQ(r.startTime, "11:59:58 pm");
    // The run passes midnight, so the stop time reads earlier than the start time; both are kept
    // as text and no damage follows from it.
    EXPECT_EQ(r.stopTime, "12:01:02 am");
    EXPECT_EQ(r.dosVersion, "7.10");
    EXPECT_EQ(r.modelCode, "F8");
    EXPECT_EQ(r.memoryText, "--- 0");
    // A memory text that is not a plain number stays readable in memoryText, while the numeric
    // field is left empty instead of becoming 0.
    EXPECT_FALSE(r.memoryKB);
    EXPECT_EQ(r.equipment, "g P0 S1 u ab");
    EXPECT_EQ(r.testDrive, 'D');
    EXPECT_EQ(r.testPath, "D:\\$KX10B$");
    EXPECT_EQ(r.message, "\u25BA Writing Benchmark results to C:Kolvex.Rpt ...");
    expectFigures(r, {{1, 900, "900"},
                      {2, 2730, "2,730"},
                      {3, 1820, "1,820"},
                      {4, 3640, "3,640"},
                      {5, 7280, "7,280"},
                      {6, 4853, "4,853"},
                      {7, 18200, "18,200"},
                      {8, 36400, "36,400"},
                      {9, 72800, "72,800"},
                      {10, 72800, "72,800"},
                      {11, 123, "123"},
                      {12, 30333, "30,333"},
                      {13, 21547, "21,547"},
                      {14, 12, ".012"}});
}

TEST(ReportReader, LongestTitleRecordIsRead) {
    // 125 characters typed fill the 128 cells with the prompt and the cell
    // after: a title record of 132 bytes, the longest there is. It follows a
    // record of the usual kind, so that the search for a record start meets
    // it too.
    std::string one = fixtureBytes("one.Rpt");
    // What follows the 51-byte title record: the 25 rows and the closing line end, ready to be put
    // behind another title.
    const std::string rows = one.substr(51);
    // Each piece carries the length reached so far, 0, 13, 27 and so on, so no two pieces are
    // alike and a title that is shifted or lacks a stretch cannot compare equal.
    std::string title;
    while (title.size() < 125) title += "486DX2-66 " + std::to_string(title.size()) + ", ";
    title.resize(125);
    // A visible last character marks the end of the title clearly against the blank cell that is
    // added after it.
    title.back() = '!';
    // 2 bytes of prompt, 125 of title, 1 blank cell and 4 of line ends give the 132 checked below.
    const std::string longest = "? " + title + " \r\n\r\n";
    ASSERT_EQ(longest.size(), 132u);
    auto result = readReport(one + longest + rows);
    ASSERT_EQ(result.records.size(), 2u);
    EXPECT_TRUE(result.damage.empty()) << result.damage[0].describe();
    const Record& r = result.records[1];
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.offset, one.size());
    EXPECT_EQ(r.length, 132u + rows.size());
    EXPECT_EQ(r.titleBytes, title);
    EXPECT_EQ(r.title, title);
    EXPECT_EQ(r.date, "Thu Feb 29 2024  60");
    expectFigures(r, {{1, 1005, "1,005"}, {14, 4150, "4.150"}});
}

TEST(ReportReader, TallScreenRecordHasNoFooter) {
    // On a 50-line screen the first 25 rows end inside the panel's body: no
    // date, DOS version or message, and that is no damage.
    auto result = readReport(fixtureBytes("tall.Rpt"));
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_TRUE(result.damage.empty()) << result.damage[0].describe();
    const Record& r = result.records[0];
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.title, "50-line screen");
    // The date belongs to row 24 of the usual panel, which this screen does not show there. The
    // start time is still expected further down, because its row 21 lies within the 25 rows.
    EXPECT_FALSE(r.date);
    EXPECT_FALSE(r.dayOfYear);
    EXPECT_FALSE(r.dosVersion);
    EXPECT_FALSE(r.programVersion);
    EXPECT_FALSE(r.message);
    EXPECT_EQ(r.startTime, " 9:00:00 am");
    EXPECT_EQ(r.modelCode, "AT");
    // The MIpS figure has no thousands separator: 3300.000 is read as 3300000 thousandths.
    expectFigures(r, {{13, 491400, "491,400"}, {14, 3300000, "3300.000"}});
}

// Tries the rate parser on its own, without a record around it. A text is 21 cells: one mark, nine
// cells for the number, right-aligned, and eleven for the unit and what follows it. That is the
// width of columns 45-65 and 29-49 in the panel.
TEST(ReportReader, RateTexts) {
    struct Case {
        const char* text;
        Unit unit;
        bool ok;
        // Compared just when ok is true; the refused texts carry 0 as filler.
        uint64_t value;
    };
    // The mark is a literal of its own because a hex escape takes in every hex digit that follows:
    // written in one piece, F7 before "9,999,999" would swallow the 9.
    const Case cases[] = {
        {"\xF7" "        0 kBytes/Sec", Unit::KBytesPerSec, true, 0},
        {"\xF7" "       45 kBytes/Sec", Unit::KBytesPerSec, true, 45},
        {"\xF7" "      123 kBytes/Sec", Unit::KBytesPerSec, true, 123},
        {"\xF7" "    1,005 kBytes/Sec", Unit::KBytesPerSec, true, 1005},
        {"\xF7" "   65,535 kBytes/Sec", Unit::KBytesPerSec, true, 65535},
        {"\xF7" "  145,600 kBytes/Sec", Unit::KBytesPerSec, true, 145600},
        {"\x10" "    4.150  MIpS   \x11 ", Unit::MIpS, true, 4150},
        {"\x10" "     .012  MIpS   \x11 ", Unit::MIpS, true, 12},
        {"\x10" "     . 12  MIpS   \x11 ", Unit::MIpS, true, 12},  // zeros behind the point blanked
        {"\x10" " 3300.000  MIpS   \x11 ", Unit::MIpS, true, 3300000},
        {"\xF7" "   nn,nnn kBytes/Sec", Unit::KBytesPerSec, false, 0},  // the template, never filled
        {"\xF7" "    1 005 kBytes/Sec", Unit::KBytesPerSec, false, 0},  // a digit before a blank separator
        {"\xF7" "    1,0 5 kBytes/Sec", Unit::KBytesPerSec, false, 0},
        {"\xF7" "      12  kBytes/Sec", Unit::KBytesPerSec, false, 0},  // no units digit
        {"\xF7" "       45 kBytes/Se ", Unit::KBytesPerSec, false, 0},
        // '=' marks a figure of the precise mode, which may pass 9,999,999
        // and is then written without separators.
        {"=" "       45 kBytes/Sec", Unit::KBytesPerSec, true, 45},
        {"=" "  145,600 kBytes/Sec", Unit::KBytesPerSec, true, 145600},
        {"=" "1,234,567 kBytes/Sec", Unit::KBytesPerSec, true, 1234567},
        {"\xF7" "9,999,999 kBytes/Sec", Unit::KBytesPerSec, true, 9999999},
        {"=" " 12345678 kBytes/Sec", Unit::KBytesPerSec, true, 12345678},
        {"=" "999999999 kBytes/Sec", Unit::KBytesPerSec, true, 999999999},
        {"=" "  1234567 kBytes/Sec", Unit::KBytesPerSec, false, 0},  // below 10,000,000 the separators stand
        {"=" " 01234567 kBytes/Sec", Unit::KBytesPerSec, false, 0},
        {"=" "0,234,567 kBytes/Sec", Unit::KBytesPerSec, false, 0},
        {"=" "1,234 567 kBytes/Sec", Unit::KBytesPerSec, false, 0},
        {"=" "1,2 4,567 kBytes/Sec", Unit::KBytesPerSec, false, 0},
        {"=" "    4.150  MIpS   \x11 ", Unit::MIpS, false, 0},  // the instruction rate keeps its mark
        {"-" "       45 kBytes/Sec", Unit::KBytesPerSec, false, 0},
        {"\xF7" "    4.150 kBytes/Sec", Unit::KBytesPerSec, false, 0},
        {"\x10" "    4,150  MIpS   \x11 ", Unit::MIpS, false, 0},
        {"\x10" "    4.150 kBytes/Sec", Unit::MIpS, false, 0},
    };
    for (const Case& c : cases) {
        // The marks are code page 437 bytes, so the text is converted to make the trace readable
        // as UTF-8.
        SCOPED_TRACE(report::cp437ToUtf8(c.text));
        // The length is given, not measured, so a text added to the table must have at least 21
        // characters; a shorter one would be read past its end.
        auto f = report::parseRateText(std::string_view(c.text, 21), c.unit);
        ASSERT_EQ(f.has_value(), c.ok);
        if (f) {
            EXPECT_EQ(f->value, c.value);
            EXPECT_EQ(f->precise, c.text[0] == '=');
        }
    }
}

// ---- damaged files -----------------------------------------------------------

constexpr size_t FirstLength = 51 + 2052;
// The title record of run 1 fills bytes 0 to 50.
constexpr size_t FirstRows = 51;                    // where row 0 of record 1 starts
constexpr size_t SecondRows = FirstLength + 107;    // ... of record 2

// A row takes 82 bytes, 80 cells and CR LF. Row 13 of record 1 starts at 51 + 82 * 13 = 1117, and
// row 25, which does not exist, would start at 2101, where the closing CR LF stands. The result
// holds for bytes that are still unshifted, so positions are worked out before an edit moves them.
size_t rowAt(size_t rows, int row) { return rows + 82 * static_cast<size_t>(row); }

// One altered file and what the reader has to report first. Later damage entries are not compared,
// so a case may cause more than one.
struct DamageCase {
    const char* name;
    std::string bytes;
    size_t records;           // records read
    size_t record;            // the first damage names this record (0 = none) ...
    int row;                  // ... and this row
    // A null pointer means that the file must give no damage at all; record and row are then not
    // looked at.
    const char* says;         // ... and says this
    bool secondComplete;      // the second record, when read, is whole
};

// Builds the damaged files from two.Rpt, whose first 2103 bytes serve as a complete record 1 and
// whose remainder serves as record 2. Cases that join a cut first part to the whole second part
// show that the reader finds the next record start again.
std::vector<DamageCase> damageCases() {
    const std::string two = fixtureBytes("two.Rpt");
    const std::string one = two.substr(0, FirstLength);
    const std::string second = two.substr(FirstLength);
    // Loses a CR just where an LF follows it, so a CR standing alone among the cells would be
    // kept.
    std::string lfOnly;
    for (size_t i = 0; i < two.size(); ++i)
        if (!(two[i] == '\r' && i + 1 < two.size() && two[i + 1] == '\n')) lfOnly += two[i];
    std::string lostByte = two;
    // Takes one cell out of row 6, which leaves 79 before its line end. Everything behind it moves
    // up by one byte, yet record 2 must still be read as whole.
    lostByte.erase(rowAt(FirstRows, 6) + 30, 1);
    std::string addedByte = two;
    // Row 24 of record 2 grows to 81 cells, while record 1 in front of it keeps its place.
    addedByte.insert(rowAt(SecondRows, 24) + 3, "x");
    // Two bytes less remove the closing CR LF but leave the line end of row 24, so the next "? "
    // stands where the closing one should be. The case with four bytes less loses the line end of
    // row 24 as well.
    std::string noClosingLineEnd = one.substr(0, FirstLength - 2) + second;
    // The expected messages follow from the cuts: rowAt(SecondRows, 13) + 40 leaves 40 of the 82
    // bytes of row 13, and rowAt(FirstRows, 13) + 17 leaves 17 before the next record. Stray bytes
    // belong to no record, so those cases expect record 0 and NoRow even when they stand between
    // two records.
    return {
        {"file ends inside row 13", two.substr(0, rowAt(SecondRows, 13) + 40), 2, 2, 13,
         "the file ends in row 13, after 40 of its 82 bytes", false},
        {"file ends at a row boundary", two.substr(0, rowAt(SecondRows, 20)), 2, 2, 20,
         "the file ends before row 20", false},
        {"file ends in the title", two.substr(0, FirstLength + 30), 2, 2, report::TitleRow,
         "the file ends in the title record, after 30 bytes", false},
        {"file ends before the last line end", two.substr(0, two.size() - 2), 2, 2, report::EndRow,
         "the line end that closes the record (CR LF after row 24) is missing", false},
        // The disk filled while run 1 wrote its rows; a later run appended.
        {"disk filled in row 13, next run appended", one.substr(0, rowAt(FirstRows, 13) + 17) + second, 2, 1, 13,
         "row 13 is cut short after 17 bytes: the next record starts there", true},
        {"disk filled at a row boundary, next run appended", one.substr(0, rowAt(FirstRows, 9)) + second, 2, 1, 9,
         "the record ends before row 9: the next record starts here", true},
        {"record whose last two line ends are gone", one.substr(0, FirstLength - 4) + second, 2, 1, 24,
         "row 24 has no line end: the next record starts right after its 80 cells", true},
        {"record without its last line end", noClosingLineEnd, 2, 1, report::EndRow,
         "the line end that closes the record (CR LF after row 24) is missing", true},
        {"a byte lost in row 6", lostByte, 2, 1, 6, "row 6 is 79 bytes long, not 80", true},
        {"a byte added in row 24", addedByte, 2, 2, 24, "row 24 is 81 bytes long, not 80", false},
        {"line ends turned into LF", lfOnly, 2, 1, report::TitleRow,
         "the title record ends in LF LF, not CR LF CR LF", false},
        {"bytes before the first record", "junk\r\n" + two, 2, 0, report::NoRow,
         "6 bytes before the first record belong to no record (a record starts with \"? \")", true},
        {"bytes between records", one + "Kolsnap header\r\n" + second, 2, 0, report::NoRow,
         "16 bytes after record 1 belong to no record (a record starts with \"? \")", true},
        {"bytes after the last record", two + "tail", 2, 0, report::NoRow,
         "4 bytes after record 2 belong to no record (a record starts with \"? \")", true},
        {"empty file", "", 0, 0, report::NoRow, "the file holds no report record", false},
        {"Ctrl-Z at the end is no damage", two + "\x1A", 2, 0, report::NoRow, nullptr, true},
    };
}

TEST(ReportReader, DamageNamesRecordAndRow) {
    for (const DamageCase& c : damageCases()) {
        SCOPED_TRACE(c.name);
        auto result = readReport(c.bytes);
        ASSERT_EQ(result.records.size(), c.records);
        if (!c.says) {
            EXPECT_TRUE(result.damage.empty());
        } else {
            // Fatal, because the lines below read the first entry.
            ASSERT_FALSE(result.damage.empty());
            EXPECT_EQ(result.damage[0].record, c.record);
            EXPECT_EQ(result.damage[0].row, c.row);
            EXPECT_EQ(result.damage[0].what, c.says);
        }
        // The empty file has no record to look at, and the index below would be out of range.
        if (c.records == 0) continue;
        // Record 1 keeps the fields of its whole rows in every case.
        const Record& first = result.records[0];
        EXPECT_EQ(first.title, "Qorv 386DX-33 Kunde M\u00FCller, 4 MB, C: 17 mSec");
        EXPECT_EQ(first.testDrive, 'C');
        EXPECT_EQ(first.modelCode, "AT");
        ASSERT_TRUE(first.figure(2)->present);
        EXPECT_EQ(first.figure(2)->value, 1365u);
        if (c.records == 2) {
            const Record& second = result.records[1];
            EXPECT_EQ(second.number, 2u);
            EXPECT_EQ(second.complete, c.secondComplete);
            // Six characters are enough to recognise the second run and also fit the case whose
            // file ends 30 bytes into that title record.
            EXPECT_EQ(second.title.substr(0, 6), "DOSBox");
        }
    }
}

// A file without any record start gives one message for the whole file, at offset 0, and not a
// further one for its stray bytes. A lone Ctrl-Z counts as an empty file, but next to other bytes
// it is included in the count: "?", CR, LF and Ctrl-Z make 4.
TEST(ReportReader, FileWithoutRecordIsOneFault) {
    const struct {
        const char* bytes;
        const char* says;
    } cases[] = {
        {"", "the file holds no report record"},
        {"\x1A", "the file holds no report record"},
        {"not a report\r\n", "the file holds no report record: none of its 14 bytes starts one (a record starts with \"? \")"},
        {"?\r\n\x1A", "the file holds no report record: none of its 4 bytes starts one (a record starts with \"? \")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto result = readReport(c.bytes);
        EXPECT_TRUE(result.records.empty());
        ASSERT_EQ(result.damage.size(), 1u);
        EXPECT_EQ(result.damage[0].offset, 0u);
        EXPECT_EQ(result.damage[0].what, c.says);
    }
}

TEST(ReportReader, CutRecordKeepsWhatItHolds) {
    // A run whose disk filled in row 13: rows 0-12 are read, the figures of
    // rows 13 on are not, and the record is not whole.
    std::string bytes = fixtureBytes("one.Rpt").substr(0, rowAt(FirstRows, 13) + 40);
    auto result = readReport(bytes);
    ASSERT_EQ(result.records.size(), 1u);
    const Record& r = result.records[0];
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.testPath, "C:\\$KX10B$");
    EXPECT_EQ(r.memoryKB, 16256u);
    EXPECT_EQ(r.figure(6)->value, 12345u);
    for (int line : {7, 8, 9, 10, 11, 12, 13, 14}) EXPECT_FALSE(r.figure(line)->present) << line;
    EXPECT_FALSE(r.startTime);
    EXPECT_FALSE(r.date);
    ASSERT_EQ(result.damage.size(), 1u);
    // The offset is that of the row's first byte, 1117, not of the place 40 bytes later where the
    // file ends.
    EXPECT_EQ(result.damage[0].offset, rowAt(FirstRows, 13));
}

TEST(ReportReader, LfOnlyRecordStillGivesItsFields) {
    // A transfer in text mode turned every CR LF into LF: each line end is
    // named, and the cells, all there, still give every field.
    std::string bytes;
    for (char c : fixtureBytes("one.Rpt"))
        if (c != '\r') bytes += c;
    auto result = readReport(bytes);
    ASSERT_EQ(result.records.size(), 1u);
    // Fatal, since the indices up to 26 below rely on this count.
    ASSERT_EQ(result.damage.size(), 27u);  // the title record, 25 rows, the last line end
    EXPECT_EQ(result.damage[0].row, report::TitleRow);
    for (int row = 0; row < 25; ++row) {
        // Entry 0 is the title record, so row 0 is at index 1 and row 24 at index 25; the messages
        // have to come in file order.
        EXPECT_EQ(result.damage[1 + row].row, row);
        EXPECT_EQ(result.damage[1 + row].what, "row " + std::to_string(row) + " ends in LF alone, not CR LF");
    }
    EXPECT_EQ(result.damage[26].row, report::EndRow);
    // Being complete is a matter of form: the record gives every field and is still not whole,
    // because its line ends are wrong.
    EXPECT_FALSE(result.records[0].complete);
    expectFirstRun(result.records[0]);
}

// The opposite of the cut files: one cell is overwritten, lengths and line ends stay right, and
// the record remains complete although a field cannot be read. The damage names the row and gives
// the offset of its start, not of the changed cell.
TEST(ReportReader, ContentThatIsNotAPanelIsNamed) {
    struct Case {
        int row;
        size_t col;
        const char* put;
        const char* says;
        int line;  // a figure that is then missing, 0 for none
    };
    // Columns count from 0 and the ranges in the messages include both ends. In row 21 the figure
    // field starts at 29 with its mark, so the number ends at column 38, and a blank there removes
    // the units digit. Column 70 in row 24 is the twelfth character of the date from column 59,
    // the first digit of the year.
    const Case cases[] = {
        {13, 50, "?", "no figure in columns 45-65", 9},
        {13, 12, "x", "the label of result line 9 is not at columns 10-43", 9},
        {21, 38, " ", "no figure in columns 29-49", 14},
        {21, 62, "X", "\"Start\" and \"Stop\" are not at columns 3 and 60", 0},
        {21, 12, "x", "no start time in columns 9-19", 0},
        {3, 10, "Q", "the system text is not in columns 8-69", 0},
        {2, 23, ";", "the drive text is not in columns 5-21", 0},  // no ':' after the drive letter
        {24, 70, "?", "no date in columns 59-77", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::string bytes = fixtureBytes("one.Rpt");
        // One byte is exchanged for one, which keeps the row at 80 cells; a longer text in put
        // would bring in a length fault as well.
        bytes.replace(rowAt(FirstRows, c.row) + c.col, 1, c.put);
        auto result = readReport(bytes);
        ASSERT_EQ(result.records.size(), 1u);
        EXPECT_TRUE(result.records[0].complete);
        ASSERT_EQ(result.damage.size(), 1u);
        EXPECT_EQ(result.damage[0].record, 1u);
        EXPECT_EQ(result.damage[0].row, c.row);
        EXPECT_EQ(result.damage[0].what, c.says);
        EXPECT_EQ(result.damage[0].offset, rowAt(FirstRows, c.row));
        // With a wrong label the figure is dropped too, even though its own text is untouched.
        if (c.line) {
            EXPECT_FALSE(result.records[0].figure(c.line)->present);
        }
    }
}

// Fixes the form of the description: record and place first, then the offset in parentheses, then
// the message. Row codes such as TitleRow are turned into words, and with record 0 and NoRow the
// text begins at the offset.
TEST(ReportReader, DamageDescription) {
    Damage d;
    d.record = 2;
    d.row = 13;
    d.offset = 4321;
    d.what = "row 13 is 79 bytes long, not 80";
    EXPECT_EQ(d.describe(), "record 2, row 13 (offset 4321): row 13 is 79 bytes long, not 80");
    d.row = report::TitleRow;
    EXPECT_EQ(d.describe().substr(0, 23), "record 2, title record ");
    d.record = 0;
    d.row = report::NoRow;
    EXPECT_EQ(d.describe().substr(0, 15), "(offset 4321): ");
}

TEST(Cp437, GlyphsAsUnicode) {
    EXPECT_EQ(report::cp437ToUtf8("\xF7\x10\x11\xAF\xAE\xB0\xB3\xCD\xD5"), "\u2248\u25BA\u25C4\u00BB\u00AB\u2591\u2502\u2550\u2552");
    // The length is passed because a plain literal would end at the NUL and the test would see
    // just "a".
    EXPECT_EQ(report::cp437ToUtf8(std::string("a\0b", 3)), "a b");  // NUL shows blank
    EXPECT_EQ(report::cp437ToUtf8("\x7F\x81\xE1\xFF"), "\u2302\u00FC\u00DF\u00A0");
    // Every byte is its own glyph: no two share a code point, and the
    // printable ASCII range is itself.
    std::set<char32_t> seen;
    // Starts at 1, since NUL shows as a blank just as 20 hex does and the two would share a code
    // point; 255 distinct values remain.
    for (int b = 1; b < 256; ++b) seen.insert(report::cp437ToUnicode(static_cast<uint8_t>(b)));
    EXPECT_EQ(seen.size(), 255u);
    // Stops before 7F hex, which is a glyph of its own in this code page and not ASCII, as checked
    // above.
    for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(report::cp437ToUnicode(static_cast<uint8_t>(b)), char32_t(b));
    // Width counts characters, not bytes: the sign takes three bytes in UTF-8 but one column, and
    // with two blanks and seven characters of number that makes 10.
    EXPECT_EQ(report::displayWidth("\u2248  145,600"), 10u);
}

}  // namespace

namespace {

TEST(ReportReader, MutatedFilesAreReadSafelyAndEveryFaultIsNamed) {
    // Bytes lost, added, changed and files cut, at random places of a file
    // of two records: the reader stays inside the bytes, its records follow
    // one another, and a record that is not whole always has a message.
    const std::string base = fixtureBytes("two.Rpt");
    // A fixed seed gives the same 3000 files on every run, so the round number in a failure
    // message is enough to reach the same file again.
    uint32_t seed = 12345;
    // A linear congruential generator on 32 bits, where unsigned overflow simply wraps. The low
    // eight bits are dropped because they repeat after short periods. The result is in 0 to below
    // - 1, and below must not be 0.
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    // Bytes that carry meaning in a report: line ends, the two characters of a record start, NUL,
    // figure marks and Ctrl-Z, with a plain letter among them.
    const char bytes[] = {'\r', '\n', '?', ' ', '\0', 'x', '\xF7', '\x10', '\x1A'};
    for (int round = 0; round < 3000; ++round) {
        std::string s = base;
        // One to three edits. The loop stops once the text is empty, because next(0) would divide
        // by zero and there would be no position left to edit.
        for (uint32_t edits = 1 + next(3); edits > 0 && !s.empty(); --edits) {
            size_t at = next(static_cast<uint32_t>(s.size()));
            switch (next(4)) {
                // Removes 1 to 90 bytes, so a loss can be longer than a whole row of 82; erase
                // stops at the end of the string by itself.
                case 0: s.erase(at, 1 + next(90)); break;
                case 1: s.insert(at, 1, bytes[next(sizeof bytes)]); break;
                case 2: s[at] = bytes[next(sizeof bytes)]; break;
                case 3: s.resize(at); break;
            }
        }
        SCOPED_TRACE("round " + std::to_string(round));
        report::ReadResult result = readReport(s);
        // End of the record before. A record may start there or later, so gaps are allowed but
        // overlaps and steps backwards are not.
        size_t end = 0;
        for (const Record& r : result.records) {
            ASSERT_GE(r.offset, end);
            ASSERT_LE(r.offset + r.length, s.size());
            end = r.offset + r.length;
            bool named = false;
            // Damage is tied to a record by its number, so an entry with record 0 does not count
            // as naming one.
            for (const Damage& d : result.damage) named = named || d.record == r.number;
            ASSERT_TRUE(r.complete || named) << "record " << r.number;
            for (const Figure& f : r.figures) ASSERT_TRUE(!f.present || !f.shown.empty());
        }
        // Demands a clean result just when the edits left the file as it was. A changed file may
        // still be without damage, for example when a title character was replaced.
        ASSERT_TRUE(s != base || result.ok());
    }
}

}  // namespace

namespace {

TEST(ReportReader, RecordsOfKolvexExeUnderDosbox) {
    // KOLVEX.EXE run twice in DOSBox 0.74-3, at 10000 and at 3000 fixed
    // cycles, with the titles typed from a key file.
    auto result = readReport(fixtureBytes("dosbox_two_runs.Rpt"));
    // The result may fail ok() for a reason other than a damage entry, so the list is tested
    // before its first entry is used for the message.
    ASSERT_TRUE(result.ok()) << (result.damage.empty() ? "" : result.damage[0].describe());
    ASSERT_EQ(result.records.size(), 2u);
    const Record& fast = result.records[0];
    const Record& slow = result.records[1];
    EXPECT_EQ(fast.title, "DOSBox 0.74-3, cycles fixed 10000");
    EXPECT_EQ(slow.title, "DOSBox 0.74-3, cycles fixed 3000");
    // What both runs share, since they were made on the same setup and the same day; day 356 of
    // 2026 is December 22, 334 days up to the end of November plus 22.
    for (const Record* r : {&fast, &slow}) {
        EXPECT_TRUE(r->complete);
        EXPECT_EQ(r->dosVersion, "6.22");
        EXPECT_EQ(r->modelCode, "AT");
        EXPECT_EQ(r->memoryKB, 16256u);
        EXPECT_EQ(r->equipment, "G P3 S2 U ab");
        EXPECT_EQ(r->testDrive, 'C');
        EXPECT_EQ(r->date, "Tue Dec 22 2026 356");
    }
    EXPECT_EQ(fast.startTime, " 5:38:55 am");
    EXPECT_EQ(fast.stopTime, " 5:39:00 am");
    expectFigures(fast, {{2, 5200, "5,200"}, {3, 4550, "4,550"}, {10, 20800, "20,800"}, {13, 9271, "9,271"},
                         {14, 9996, "9.996"}});
    expectFigures(slow, {{2, 2275, "2,275"}, {13, 3071, "3,071"}, {14, 2998, "2.998"}});
}

}  // namespace
