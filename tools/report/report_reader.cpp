// Finds the records of a report file by their layout alone, row by row, and
// names the damage where the bytes stop following it.
#include "tools/report/report_reader.h"

#include <algorithm>
#include <cstdio>

#include "tools/report/cp437.h"
#include "tools/report/record_fields.h"

namespace report {

namespace {

using bench::ResultLines;
using bench::SumEffect;

// Which of the two sums a composite divides by.
constexpr SumEffect bench::ResultLine::*sumOf(bench::Divisor divisor) {
    return divisor == bench::Divisor::Group ? &bench::ResultLine::group : &bench::ResultLine::total;
}

// The first line whose ticks are in the sum the composite `which` divides
// by: the last before it that set that sum.
constexpr int firstInSum(int which) {
    const auto sum = sumOf(ResultLines[which].divisor);
    int first = which - 1;
    while (first > 0 && ResultLines[first].*sum != SumEffect::Set) --first;
    return first;
}

// The timed tests behind a line's figure: its own, or those in its sum.
constexpr int testsBehind(int which) {
    const bench::Divisor divisor = ResultLines[which].divisor;
    if (divisor == bench::Divisor::Own) return 1;
    if (divisor == bench::Divisor::None) return 0;
    const auto sum = sumOf(divisor);
    int tests = 0;
    for (int i = firstInSum(which); i < which; ++i) tests += ResultLines[i].*sum != SumEffect::Nothing;
    return tests;
}

// A composite's parts, by line number: a group's own tests, or for the
// total the group composites whose sums make it up.
constexpr std::array<int, 5> partsOf(int which) {
    std::array<int, 5> parts{};
    const bench::Divisor divisor = ResultLines[which].divisor;
    if (divisor != bench::Divisor::Group && divisor != bench::Divisor::Total) return parts;
    size_t n = 0;
    for (int i = firstInSum(which); i < which; ++i) {
        const bool part = divisor == bench::Divisor::Group ? ResultLines[i].group != SumEffect::Nothing
                                                           : ResultLines[i].divisor == bench::Divisor::Group;
        if (part) parts.at(n++) = i + 1;
    }
    return parts;
}

// The total's groups hold every test the total sums, and no test twice.
constexpr bool groupsMakeTheTotal() {
    for (int which = 0; which < bench::ResultLineCount; ++which) {
        if (ResultLines[which].divisor != bench::Divisor::Total) continue;
        int tests = 0;
        for (int part : partsOf(which))
            if (part != 0) tests += testsBehind(part - 1);
        if (tests != testsBehind(which)) return false;
    }
    return true;
}
static_assert(groupsMakeTheTotal());

// A line as the reader sees it: all from Kolvex's table but its name, for
// people.
constexpr LineInfo line(bench::Line which, const char* name) {
    const bench::ResultLine& l = ResultLines[which];
    const bool composite = l.divisor == bench::Divisor::Group || l.divisor == bench::Divisor::Total;
    return {which + 1, l.label, name, l.pos.row, l.pos.col,
            l.divisor == bench::Divisor::None ? Unit::MIpS : Unit::KBytesPerSec,
            composite, l.numerator, testsBehind(which), partsOf(which)};
}

}  // namespace

const std::array<LineInfo, 14> Lines = {{
    line(bench::AlgorithmRead, "Algorithm Data Read Transfer"),
    line(bench::AlgorithmWrite, "Algorithm Data Write Transfer"),
    line(bench::AlgorithmComposite, "Composite R/W Rate { NORMALized }"),
    line(bench::BufferedRead, "Buffered 32kB Read Transfer"),
    line(bench::BufferedWrite, "Buffered 32kB Write Transfer"),
    line(bench::BufferedComposite, "Composite R/W Rate { FAST Cache }"),
    line(bench::Video32, "32 Bit RAM to Video Data Transfer"),
    line(bench::Video16, "16 Bit RAM to Video Data Transfer"),
    line(bench::Video8, "8 Bit RAM to Video Data Transfer"),
    line(bench::RamToRam32, "32 Bit RAM to RAM Data Transfer"),
    line(bench::VideoToVideo8, "8 Bit Video to Video D. Transfer"),
    line(bench::RamVideoComposite, "Composite RAM/VIDEO Transfer Rate"),
    line(bench::BusComposite, "Composite BUS Data Transfer Rate"),
    line(bench::InstructionRate, "Instruction rate"),
}};

const char* unitText(Unit unit) { return unit == Unit::MIpS ? "MIpS" : "kBytes/Sec"; }

double Figure::amount() const {
    return unit == Unit::MIpS ? static_cast<double>(value) / 1000.0 : static_cast<double>(value);
}

const Figure* Record::figure(int lineNumber) const {
    for (size_t i = 0; i < Lines.size(); ++i)
        if (Lines[i].number == lineNumber) return &figures[i];
    return nullptr;
}

std::string Damage::describe() const {
    std::string s;
    char buf[64];
    if (record != 0) {
        std::snprintf(buf, sizeof buf, "record %zu", record);
        s += buf;
        if (row == TitleRow)
            s += ", title record";
        else if (row == EndRow)
            s += ", after row 24";
        else if (row >= 0) {
            std::snprintf(buf, sizeof buf, ", row %d", row);
            s += buf;
        }
        s += " ";
    }
    std::snprintf(buf, sizeof buf, "(offset %zu): ", offset);
    s += buf;
    s += what;
    return s;
}

Timing recordTiming(const Record& r) {
    bool ticks = false, precise = false;
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (Lines[i].unit != Unit::KBytesPerSec || !r.figures[i].present) continue;
        (r.figures[i].precise ? precise : ticks) = true;
    }
    if (ticks && precise) return Timing::Mixed;
    if (precise) return Timing::Precise;
    return ticks ? Timing::Ticks : Timing::Unknown;
}

const char* timingText(Timing t) {
    switch (t) {
        case Timing::Ticks: return "ticks";
        case Timing::Precise: return "precise";
        case Timing::Mixed: return "mixed";
        case Timing::Unknown: break;
    }
    return "unknown";
}

Damage damageAt(size_t record, int row, size_t offset, std::string what) {
    Damage d;
    d.record = record;
    d.row = row;
    d.offset = offset;
    d.what = std::move(what);
    return d;
}

namespace {

constexpr std::string_view CrLf(bench::LineEnd, sizeof bench::LineEnd);
constexpr std::string_view TitleEnd = bench::TitleRecordEnd;
constexpr std::string_view Prompt = bench::TitlePrompt;

bool lineEndAt(std::string_view b, size_t at) { return at + 2 <= b.size() && b.substr(at, 2) == CrLf; }

bool promptAt(std::string_view b, size_t at) { return b.substr(std::min(at, b.size()), Prompt.size()) == Prompt; }

// The length of the title record at p. A title may itself hold CR LF CR LF
// only by a freak of the screen, so the end that is followed by a whole first
// row wins; with none, the first end found (the record is damaged anyway).
struct TitleEnding {
    size_t length;
    bool lfOnly;  // ends in LF LF: a transfer turned the line ends into LF
};

std::optional<TitleEnding> titleLengthAt(std::string_view b, size_t p, bool needRow0) {
    if (!promptAt(b, p)) return std::nullopt;
    std::optional<size_t> first;
    for (size_t t = TitleRecordMin; t <= TitleRecordMax && p + t <= b.size(); ++t) {
        if (b.substr(p + t - 4, 4) != TitleEnd) continue;
        if (lineEndAt(b, p + t + RowWidth)) return TitleEnding{t, false};
        if (!first) first = t;
    }
    if (needRow0) return std::nullopt;
    if (first) return TitleEnding{*first, false};
    for (size_t t = TitleRecordMin - 2; t <= TitleRecordMax - 2 && p + t <= b.size(); ++t)
        if (b.substr(p + t - 2, 2) == "\n\n" && b[p + t - 3] != '\r') return TitleEnding{t, true};
    return std::nullopt;
}

bool recordStartsAt(std::string_view b, size_t at) { return promptAt(b, at) && titleLengthAt(b, at, true); }

// The first place in [from, to) where a record with a whole title and first
// row begins.
size_t findRecordStart(std::string_view b, size_t from, size_t to) {
    to = std::min(to, b.size());
    for (size_t s = from; s < to; ++s)
        if (recordStartsAt(b, s)) return s;
    return std::string_view::npos;
}

bool onlyEofMarks(std::string_view b, size_t from) {
    // A DOS COPY in text mode may leave Ctrl-Z at the end; it is no damage.
    return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(from), b.end(),
                       [](char c) { return c == '\x1A'; });
}

// Bytes at p that start no record: they run to the next record, or to the
// end of the file.
struct StrayBytes {
    size_t next;  // npos when no record follows
    Damage damage;
};

StrayBytes readStrayBytes(std::string_view b, size_t p, size_t recordsBefore) {
    size_t next = findRecordStart(b, p + 1, b.size());
    size_t end = next == std::string_view::npos ? b.size() : next;
    std::string where = recordsBefore == 0 ? std::string("before the first record")
                                           : formatted("after record %zu", recordsBefore);
    return {next, damageAt(0, NoRow, p,
                           formatted("%zu bytes ", end - p) + where +
                               " belong to no record (a record starts with \"? \")")};
}

// What the title reader found at a record's start: the cells of the title,
// the offset after the title record, whether rows follow it, and the damage.
// A title record with no end takes the record up to the next record or the
// end of the file, and no rows follow.
struct TitleFound {
    std::string titleBytes;
    size_t end;
    bool rowsFollow;
    std::optional<Damage> damage;
};

TitleFound readTitle(std::string_view b, size_t p, size_t record) {
    const size_t n = b.size();
    std::optional<TitleEnding> ending = titleLengthAt(b, p, false);
    if (!ending) {
        size_t next = findRecordStart(b, p + 2, n);
        // What there is of the title still names the run.
        std::string_view rest = b.substr(p + 2, std::min(n, next) - p - 2);
        return {std::string(rest.substr(0, std::min(rest.find_first_of(CrLf), TitleRecordMax - 4))),
                next == std::string_view::npos ? n : next, false,
                damageAt(record, TitleRow, p,
                         next == std::string_view::npos && n - p < TitleRecordMax
                             ? formatted("the file ends in the title record, after %zu bytes", n - p)
                             : formatted("the title record has no CR LF CR LF within %zu bytes", TitleRecordMax))};
    }
    // The cells after "? " up to the one after the last character.
    const size_t cells = ending->length - (ending->lfOnly ? 2 : 4);
    TitleFound found{std::string(b.substr(p + 2, cells - 3)), p + ending->length, true, std::nullopt};
    if (ending->lfOnly) found.damage = damageAt(record, TitleRow, p, "the title record ends in LF LF, not CR LF CR LF");
    return found;
}

// What the row reader found at a row's place: its 80 cells when they could
// be told, where reading goes on, whether the record goes on after this row,
// and the damage.
struct RowFound {
    std::optional<std::string_view> cells;
    size_t next;
    bool recordGoesOn;
    std::optional<Damage> damage;
};

RowFound readRow(std::string_view b, size_t q, int row, size_t record) {
    const size_t n = b.size();
    const size_t r = static_cast<size_t>(row);
    auto damage = [&](std::string what) { return damageAt(record, row, q, std::move(what)); };
    if (q >= n) return {std::nullopt, q, false, damage(formatted("the file ends before row %zu", r))};
    if (recordStartsAt(b, q))
        return {std::nullopt, q, false,
                damage(formatted("the record ends before row %zu: the next record starts here", r))};
    std::string_view cells = b.substr(q, std::min<size_t>(RowWidth, n - q));
    if (lineEndAt(b, q + RowWidth) && cells.find_first_of(CrLf) == std::string_view::npos)
        return {cells, q + RowWidth + 2, true, std::nullopt};
    // The row does not end where it should: another record started inside
    // it (a run whose disk filled, then a later run), the file ends in it, or
    // bytes were lost or added.
    size_t lf = b.find('\n', q);
    size_t next = findRecordStart(b, q + 1, lf == std::string_view::npos ? n : lf);
    if (next != std::string_view::npos) {
        if (next - q == RowWidth)  // the cells are whole; the line ends after them are gone
            return {b.substr(q, RowWidth), next, false,
                    damage(formatted("row %zu has no line end: the next record starts right after its %d cells", r,
                                     RowWidth))};
        return {std::nullopt, next, false,
                damage(formatted("row %zu is cut short after %zu bytes: the next record starts there", r, next - q))};
    }
    if (lf == std::string_view::npos)
        return {std::nullopt, n, false,
                damage(formatted("the file ends in row %zu, after %zu of its %d bytes", r, n - q, RowWidth + 2))};
    bool cr = lf > q && b[lf - 1] == '\r';
    size_t len = (cr ? lf - 1 : lf) - q;
    if (len == RowWidth)  // the cells are whole; a transfer turned CR LF into LF
        return {b.substr(q, RowWidth), lf + 1, true, damage(formatted("row %zu ends in LF alone, not CR LF", r))};
    return {std::nullopt, lf + 1, true, damage(formatted("row %zu is %zu bytes long, not %d", r, len, RowWidth))};
}

// The line end after the last row that closes a record: where reading goes
// on, and the damage.
struct RecordEndFound {
    size_t next;
    std::optional<Damage> damage;
};

RecordEndFound readRecordEnd(std::string_view b, size_t q, size_t record) {
    if (lineEndAt(b, q)) return {q + 2, std::nullopt};
    if (q < b.size() && b[q] == '\n')
        return {q + 1, damageAt(record, EndRow, q, "the last line end is LF alone, not CR LF")};
    return {q, damageAt(record, EndRow, q, "the line end that closes the record (CR LF after row 24) is missing")};
}

// The record that starts with "? " at p: its title, its rows and the line end
// that closes it, as far as they are there, then its fields. Its damage is
// added in the order found.
Record readRecord(std::string_view b, size_t p, size_t number, std::vector<Damage>& damage) {
    auto note = [&](std::optional<Damage> d) {
        if (d) damage.push_back(std::move(*d));
    };
    Record r;
    r.number = number;
    r.offset = p;
    TitleFound title = readTitle(b, p, number);
    note(std::move(title.damage));
    r.titleBytes = std::move(title.titleBytes);
    r.title = cp437ToUtf8(trimmed(r.titleBytes));

    size_t q = title.end;
    bool goesOn = title.rowsFollow;
    size_t whole = 0;
    for (int row = 0; row < RowCount && goesOn; ++row) {
        RowFound found = readRow(b, q, row, number);
        if (found.cells) {
            r.rows[static_cast<size_t>(row)] = std::string(*found.cells);
            r.rowOffsets[static_cast<size_t>(row)] = q;
            if (!found.damage) ++whole;
        }
        note(std::move(found.damage));
        q = found.next;
        goesOn = found.recordGoesOn;
    }
    if (goesOn) {
        RecordEndFound end = readRecordEnd(b, q, number);
        note(std::move(end.damage));
        q = end.next;
    }
    r.length = q - r.offset;
    r.complete = whole == RowCount && goesOn && r.length == title.end - p + RowsLength;
    readFields(r, damage);
    return r;
}

}  // namespace

ReadResult readReport(std::string_view b) {
    ReadResult result;
    size_t p = 0;
    while (p < b.size() && !onlyEofMarks(b, p)) {
        if (promptAt(b, p)) {
            result.records.push_back(readRecord(b, p, result.records.size() + 1, result.damage));
            p += result.records.back().length;
            continue;
        }
        StrayBytes stray = readStrayBytes(b, p, result.records.size());
        result.damage.push_back(std::move(stray.damage));
        if (stray.next == std::string_view::npos) break;
        p = stray.next;
    }
    // A file without a record is one fault, however many bytes it holds.
    if (result.records.empty()) {
        std::string what = "the file holds no report record";
        if (!result.damage.empty())
            what += formatted(": none of its %zu bytes starts one (a record starts with \"? \")", b.size());
        result.damage.assign(1, damageAt(0, NoRow, 0, what));
    }
    return result;
}

}  // namespace report
