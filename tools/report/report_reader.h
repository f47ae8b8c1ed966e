// Reads Kolvex.Rpt: the records that Kolvex appends, one per run, each the
// title record ("? ", the title, the cell after it, CR LF CR LF) and the text
// of the panel's first 25 rows (80 bytes and CR LF each), then one more CR LF.
// Records are found by that layout alone, since the file has no header or
// separator: a record starts with the prompt, its title line and the panel's
// first two rows, which every record bears the same; the fields are taken
// from their fixed places on the panel.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/report_record.h"

namespace report {

class ByteStream;

// The layout Kolvex writes (bench/report_record.h).
constexpr int RowCount = bench::RecordRows;
constexpr int RowWidth = bench::RecordColumns;
constexpr size_t RowsLength = bench::RecordRowsLength;  // 2052
// "? ", one character, the cell after it, CR LF CR LF.
constexpr size_t TitleRecordMin = sizeof bench::TitlePrompt - 1 + 2 + sizeof bench::TitleRecordEnd - 1;
constexpr size_t TitleRecordMax = bench::TitleRecordMax;  // 128 cells and CR LF CR LF

enum class Unit { KBytesPerSec, MIpS };

const char* unitText(Unit unit);  // "kBytes/Sec", "MIpS"

// One of the fourteen result lines: where it stands on the panel.
struct LineInfo {
    int number;           // running order, 1 to 14
    const char* label;    // the 34 characters on the panel; "" for the instruction rate
    const char* name;     // the label without its padding, for people
    int row;
    int col;              // where the label starts, or the rate for line 14
    Unit unit;
    bool composite;
    uint32_t numerator;   // the volume in kB times 18.2; 0 for the instruction rate
    int tests;            // timed tests behind the figure: 1, or those a composite sums
    std::array<int, 5> parts;  // a composite's lines whose ticks it sums (0 ends the list)
};

// The lines in the order the panel shows them, top to bottom.
extern const std::array<LineInfo, 14> Lines;

struct Figure {
    bool present = false;
    Unit unit = Unit::KBytesPerSec;
    // kBytes/Sec, or thousandths of MIpS.
    uint64_t value = 0;
    // Marked '=' instead of '\u2248' in position 0: timed by the PC's timer
    // chip in the precise mode, not over whole ticks.
    bool precise = false;
    std::string shown;  // the figure as the panel shows it, e.g. "12,345", "4.150"
    double amount() const;  // kBytes/Sec, or MIpS
};

// Where a row sits in the record: -1 the title record, 0-24 a row, 25 the
// record's last line end.
constexpr int TitleRow = -1;
constexpr int EndRow = 25;
constexpr int NoRow = -2;  // bytes outside any record

struct Damage {
    size_t record = 0;  // 1-based; 0 when the bytes belong to no record
    int row = NoRow;
    size_t offset = 0;  // in the file
    std::string what;
    std::string describe() const;  // "record 2, row 13 (offset 4321): ..."
};

// The date text's last places hold the day of the year, blanks before it;
// the date is what stands before the blank ahead of them.
constexpr size_t DayOfYearAt = 16;
static_assert(lib::Runtime{}.DateText[DayOfYearAt] == 'j' && bench::DateTextLength == DayOfYearAt + 3);

struct Record {
    size_t number = 0;  // 1-based within its file
    size_t offset = 0;
    size_t length = 0;  // bytes the record takes in the file
    bool complete = false;  // every row there and whole

    std::string titleBytes;  // code page 437, the cells of the title without "? " and the cell after it
    std::string title;       // UTF-8, trailing blanks dropped
    std::array<std::optional<std::string>, RowCount> rows;  // 80 bytes each, when intact
    std::array<size_t, RowCount> rowOffsets{};               // in the file, for rows read

    // Survey and clock fields, UTF-8; absent when their row is missing or
    // does not hold them (the footer is not among the 25 rows of a 43- or
    // 50-line screen).
    std::optional<std::string> date;        // "Thu Feb 29 2024  60": the panel's date text, as it stands
    std::optional<unsigned> dayOfYear;      // 60: the date text's last places
    std::optional<std::string> startTime;   // " 1:05:09 pm"
    std::optional<std::string> stopTime;
    std::optional<std::string> programVersion;  // "1.0B"
    std::optional<std::string> dosVersion;  // "6.22"
    std::optional<std::string> modelCode;   // "AT", "F8"
    std::optional<std::string> memoryText;  // the 5 places as shown: "16256", " 3968", "--- 0"
    std::optional<uint32_t> memoryKB;       // when the places hold a number
    std::optional<std::string> equipment;   // "g P1 S2 U ab"
    std::optional<std::string> verify;      // "OFF"
    std::optional<char> testDrive;          // 'C'
    std::optional<std::string> testPath;    // "C:\$KX10B$"
    std::optional<std::string> message;     // the message row, trimmed

    std::array<Figure, 14> figures;  // in the order of Lines

    const Figure* figure(int lineNumber) const;  // by running order
};

// How a record's transfer figures were timed, told by their marks: over
// whole ticks ('\u2248'), precise ('='), a mix of both (no run of Kolvex
// writes that), or nothing to tell (no transfer figure read).
enum class Timing { Ticks, Precise, Mixed, Unknown };
Timing recordTiming(const Record& r);
const char* timingText(Timing t);  // "ticks", "precise", "mixed", "unknown"


struct ReadResult {
    std::vector<Record> records;
    std::vector<Damage> damage;
    bool ok() const { return damage.empty() && !records.empty(); }
};

// Reads every record of a report file's bytes. Damage names the record and
// row where the bytes stop following the layout; what could be read is kept.
// After damage the next record is found by its start, and nothing of it (no
// row, title or line end) is taken into the record before it; a record cut
// before the end of its first two rows begins where the bytes then end or
// another record begins. A record cut before the first CR of its title line,
// followed by a whole record, reads as one record with a longer title (a
// title may hold any character), unless that line would be longer than the
// 128 cells of any title line.
ReadResult readReport(std::string_view bytes);

// The same, from a stream, as its bytes come: what is held of them is a few
// blocks, however many bytes hold no record, and grows with the records
// found. A source that could not be read on ends the bytes there
// (stream.failed()).
ReadResult readReport(ByteStream& stream);

// The figure of a RateText (21 bytes: symbol, nine places, unit), or nothing
// when the text is not one.
std::optional<Figure> parseRateText(std::string_view text, Unit unit);

}  // namespace report
