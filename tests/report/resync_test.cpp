// The reader after a cut record: every whole record after it is found and
// listed whole, the cut one is named and listed as it stands, and nothing of
// the one is taken into the other; and the reader as a stream, which holds a
// few blocks of a file however long a stretch without records runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/report/fixture_files.h"
#include "tools/report/byte_stream.h"
#include "tools/report/report_reader.h"

namespace {

using report::Damage;
using report::ReadResult;
using report::Record;
using report::readReport;

constexpr size_t RecordRows = 2052;

// one.Rpt's record with another title record: "First" is the title of the
// issue's case (a title record of 12 bytes), the other the longest there is.
std::string withTitle(const std::string& title) {
    const std::string one = fixtureBytes("one.Rpt");
    return "? " + title + " \r\n\r\n" + one.substr(one.size() - RecordRows);
}

std::string longestTitle() {
    std::string title;
    while (title.size() < 125) title += "486DX2-66 " + std::to_string(title.size()) + ", ";
    title.resize(125);
    return title;
}

// Every field the reader takes from a record, and every row it keeps.
void expectSameRun(const Record& got, const Record& want) {
    EXPECT_EQ(got.title, want.title);
    EXPECT_EQ(got.complete, want.complete);
    EXPECT_EQ(got.length, want.length);
    EXPECT_EQ(got.rows, want.rows);
    EXPECT_EQ(got.date, want.date);
    EXPECT_EQ(got.startTime, want.startTime);
    EXPECT_EQ(got.stopTime, want.stopTime);
    EXPECT_EQ(got.dosVersion, want.dosVersion);
    EXPECT_EQ(got.testPath, want.testPath);
    EXPECT_EQ(got.message, want.message);
    for (size_t i = 0; i < got.figures.size(); ++i) {
        EXPECT_EQ(got.figures[i].present, want.figures[i].present) << "figure " << i;
        EXPECT_EQ(got.figures[i].value, want.figures[i].value) << "figure " << i;
    }
}

// A record's first k bytes, then the whole record, for every k past the
// first CR of its title line: two records, the whole one as it reads on its
// own, the cut one with the rows that were whole before the cut and no byte
// of the next, and one damage line that names it.
TEST(ReportResync, EveryCutPointPastTheTitleLineThenAWholeRecord) {
    for (const std::string& title : {std::string("First"), longestTitle()}) {
        const std::string record = withTitle(title);
        const ReadResult alone = readReport(record);
        ASSERT_TRUE(alone.ok());
        const size_t t = record.size() - RecordRows;  // the title record's length
        const size_t firstCr = t - 4;
        size_t checked = 0;
        for (size_t k = firstCr + 1; k < record.size(); ++k, ++checked) {
            SCOPED_TRACE("title of " + std::to_string(title.size()) + ", cut after " + std::to_string(k) + " bytes");
            const ReadResult result = readReport(record.substr(0, k) + record);
            ASSERT_EQ(result.records.size(), 2u);
            const Record& cut = result.records[0];
            const Record& whole = result.records[1];
            EXPECT_EQ(whole.offset, k);
            expectSameRun(whole, alone.records[0]);
            EXPECT_FALSE(cut.complete);
            EXPECT_EQ(cut.length, k);
            EXPECT_EQ(cut.title, title);
            for (size_t row = 0; row < cut.rows.size(); ++row) {
                const bool before = t + 82 * row + 80 <= k;  // its cells all came before the cut
                EXPECT_EQ(cut.rows[row].has_value(), before) << "row " << row;
                if (cut.rows[row]) {
                    EXPECT_EQ(cut.rows[row], alone.records[0].rows[row]) << "row " << row;
                }
            }
            ASSERT_EQ(result.damage.size(), 1u) << result.damage[1].describe();
            EXPECT_EQ(result.damage[0].record, 1u) << result.damage[0].describe();
            EXPECT_LE(result.damage[0].offset, k);
            EXPECT_FALSE(result.ok());
        }
        EXPECT_EQ(checked, RecordRows + 3);
    }
}

// Cut inside its title line: a short title line runs on into the next
// record's as one longer title (what cannot be told apart), the whole
// record's rows and figures all there; a line that would pass 128 cells is
// two records, the first named as cut.
TEST(ReportResync, CutInsideTheTitleLine) {
    const std::string first = withTitle("First");
    const ReadResult alone = readReport(first);
    for (size_t k = 2; k < 8; ++k) {
        SCOPED_TRACE("cut after " + std::to_string(k) + " bytes");
        const ReadResult result = readReport(first.substr(0, k) + first);
        ASSERT_EQ(result.records.size(), 1u);
        EXPECT_EQ(result.records[0].title, first.substr(2, k - 2) + "? First");
        EXPECT_EQ(result.records[0].figures[12].value, alone.records[0].figures[12].value);
    }
    const std::string longest = withTitle(longestTitle());
    const ReadResult longAlone = readReport(longest);
    for (size_t k = 2; k < 128; ++k) {
        SCOPED_TRACE("cut after " + std::to_string(k) + " bytes of the longest title line");
        const ReadResult result = readReport(longest.substr(0, k) + longest);
        ASSERT_EQ(result.records.size(), 2u);
        EXPECT_FALSE(result.records[0].complete);
        EXPECT_EQ(result.records[1].offset, k);
        expectSameRun(result.records[1], longAlone.records[0]);
        ASSERT_EQ(result.damage.size(), 1u);
        EXPECT_EQ(result.damage[0].record, 1u);
        EXPECT_EQ(result.damage[0].row, report::TitleRow);
        EXPECT_EQ(result.damage[0].what, "the title line is cut short after " + std::to_string(k) +
                                             " bytes, where the next record starts: no title line is longer than "
                                             "128 cells");
    }
}

// Two runs cut where the old reader lost the next one: a row of the first
// that the next record's title line would fill to its 80 cells, and the
// closing line end cut after its CR.
TEST(ReportResync, WholeCutWholeCutWhole) {
    const std::string two = fixtureBytes("two.Rpt");
    const std::string a = two.substr(0, 51 + RecordRows), b = two.substr(51 + RecordRows);
    const size_t titleLine = a.find('\r');  // 47 cells: with 33 of row 13 they make 80
    const size_t cutA = 51 + 82 * 13 + (80 - titleLine), cutB = b.size() - 1;
    const std::string bytes = a + a.substr(0, cutA) + a + b.substr(0, cutB) + a;
    const ReadResult result = readReport(bytes);
    ASSERT_EQ(result.records.size(), 5u);
    const bool complete[] = {true, false, true, false, true};
    const size_t offsets[] = {0, a.size(), a.size() + cutA, 2 * a.size() + cutA, 2 * a.size() + cutA + cutB};
    const ReadResult whole = readReport(two);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        EXPECT_EQ(result.records[i].complete, complete[i]);
        EXPECT_EQ(result.records[i].offset, offsets[i]);
        if (complete[i]) expectSameRun(result.records[i], whole.records[0]);
    }
    ASSERT_EQ(result.damage.size(), 2u);
    EXPECT_EQ(result.damage[0].describe(), "record 2, row 13 (offset " + std::to_string(a.size() + 51 + 82 * 13) +
                                               "): row 13 is cut short after 33 bytes: the next record starts there");
    EXPECT_EQ(result.damage[1].describe(),
              "record 4, after row 24 (offset " + std::to_string(offsets[3] + cutB - 1) +
                  "): the line end that closes the record (CR LF after row 24) is cut short after its CR");
    // The cut runs keep their figures from before the cut.
    EXPECT_EQ(result.records[1].figure(10)->present, false);  // row 16
    EXPECT_EQ(result.records[1].figure(6)->value, whole.records[0].figure(6)->value);  // row 11
    EXPECT_EQ(result.records[3].figure(13)->value, whole.records[1].figure(13)->value);
}

// Any sequence of whole records and cut ones (each cut past the first CR of
// its title line), drawn at random from three records: every record listed
// where it starts, the whole ones as they read alone, each cut one named by
// damage, and no other damage.
TEST(ReportResync, AnySequenceOfWholeAndCutRecords) {
    const std::string two = fixtureBytes("two.Rpt");
    const std::vector<std::string> records = {withTitle("First"), two.substr(51 + RecordRows),
                                              withTitle(longestTitle())};
    std::vector<Record> alone;
    for (const std::string& r : records) alone.push_back(readReport(r).records.at(0));
    uint32_t seed = 2027;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        std::vector<size_t> which, offsets;
        std::vector<bool> whole;
        for (uint32_t n = 2 + next(5); n > 0; --n) {
            const size_t w = next(3);
            const std::string& r = records[w];
            const size_t firstCr = r.find('\r');
            // Half of them whole; of the cut ones, many within the title's
            // line ends and the panel's first two rows.
            const bool isWhole = next(2) == 0;
            const size_t k = isWhole ? r.size()
                                     : firstCr + 1 + next(static_cast<uint32_t>(next(2) ? 4 + 164 : r.size() - firstCr - 1));
            which.push_back(w);
            offsets.push_back(bytes.size());
            whole.push_back(isWhole);
            bytes += r.substr(0, k);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const ReadResult result = readReport(bytes);
        ASSERT_EQ(result.records.size(), which.size());
        std::vector<bool> named(which.size(), false);
        for (const Damage& d : result.damage) {
            ASSERT_GT(d.record, 0u) << d.describe();
            named.at(d.record - 1) = true;
        }
        for (size_t i = 0; i < which.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i + 1));
            const Record& r = result.records[i];
            ASSERT_EQ(r.offset, offsets[i]);
            EXPECT_EQ(named[i], !whole[i]);
            EXPECT_EQ(r.complete, whole[i]);
            if (whole[i]) expectSameRun(r, alone[which[i]]);
        }
    }
}

// A reader that gives at most `chunk` bytes a call.
struct ChunkReader {
    std::string_view bytes;
    size_t chunk;
    size_t at = 0;

    report::ByteReader reader() {
        return [this](char* into, size_t size, std::string&) -> long {
            const size_t n = std::min({size, chunk, bytes.size() - at});
            std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n), into);
            at += n;
            return static_cast<long>(n);
        };
    }
};

// However the bytes come, a few at a time or a block, the records and the
// damage are those of the bytes read whole.
TEST(ReportStream, ReadsAsTheBytesComeWhateverTheirSize) {
    const std::string two = fixtureBytes("two.Rpt");
    const std::string record = withTitle("First");
    std::vector<std::string> files = {two, two.substr(0, 3000) + "junk\r\n" + two + "\x1A",
                                      record.substr(0, 248) + record, std::string(70000, 'x') + two};
    for (const std::string& bytes : files) {
        const ReadResult whole = readReport(bytes);
        for (size_t chunk : {1, 7, 82, 4096}) {
            SCOPED_TRACE(std::to_string(bytes.size()) + " bytes, " + std::to_string(chunk) + " a read");
            ChunkReader source{bytes, chunk};
            report::ByteStream stream(source.reader());
            const ReadResult read = readReport(stream);
            ASSERT_EQ(read.records.size(), whole.records.size());
            for (size_t i = 0; i < read.records.size(); ++i) expectSameRun(read.records[i], whole.records[i]);
            ASSERT_EQ(read.damage.size(), whole.damage.size());
            for (size_t i = 0; i < read.damage.size(); ++i)
                EXPECT_EQ(read.damage[i].describe(), whole.damage[i].describe());
        }
    }
}

// 200 MB with no record start, then a record: one damage line for the
// stretch, the record read, and never more than a few blocks held.
TEST(ReportStream, AStretchWithoutRecordsIsNotHeld) {
    const std::string record = withTitle("After the zeros");
    const size_t zeros = 200u << 20;
    size_t at = 0;
    const report::ByteStream* stream = nullptr;
    size_t mostHeld = 0;
    report::ByteStream s([&](char* into, size_t size, std::string&) -> long {
        if (stream) mostHeld = std::max(mostHeld, stream->bytesRead() - stream->heldFrom());
        const size_t total = zeros + record.size();
        const size_t n = std::min(size, total - at);
        const size_t zerosHere = at < zeros ? std::min(n, zeros - at) : 0;
        std::memset(into, 0, zerosHere);
        for (size_t i = zerosHere; i < n; ++i) into[i] = record[at + i - zeros];
        at += n;
        return static_cast<long>(n);
    });
    stream = &s;
    const ReadResult result = readReport(s);
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_TRUE(result.records[0].complete);
    EXPECT_EQ(result.records[0].offset, zeros);
    ASSERT_EQ(result.damage.size(), 1u);
    EXPECT_EQ(result.damage[0].describe(), "(offset 0): " + std::to_string(zeros) +
                                               " bytes before the first record belong to no record (a record "
                                               "starts with \"? \")");
    EXPECT_LT(mostHeld, 1u << 20);
}

}  // namespace
