// Finds the records of a report file by their layout alone, row by row, and
// names the damage where the bytes stop following it.
#include "tools/report/report_reader.h"

#include <algorithm>
#include <cstdio>

#include "tools/report/byte_stream.h"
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
constexpr std::string_view LineEndBytes = "\r\n";
constexpr std::string_view TitleEnd = bench::TitleRecordEnd;
constexpr std::string_view LfLf = "\n\n";  // the title's line ends after a transfer in text mode
constexpr std::string_view Prompt = bench::TitlePrompt;

// A title line, from column 0 with the prompt, up to its first CR: at least
// "? ", one character and the cell after it; at most the 128 cells the title
// editor makes.
constexpr size_t TitleCellsMin = TitleRecordMin - TitleEnd.size();
constexpr size_t TitleCellsMax = TitleRecordMax - TitleEnd.size();
// A row's cells, and the row with its CR LF.
constexpr size_t RowCells = RowWidth;
constexpr size_t RowSpan = RowCells + CrLf.size();
// How far a row that does not end where it should is searched for its LF.
constexpr size_t RowSearch = 2 * RowSpan;
// How much of a stretch without a record is searched at a time.
constexpr size_t ScanStep = 64 * 1024;

// The panel's first two rows, the same in every record: the title bar amid
// blanks, then the top of the frame.
const std::string& firstRow() {
    static const std::string row = [] {
        constexpr bench::PanelTexts texts{};
        std::string r(RowCells, ' ');
        r.replace(bench::TitleBarPos.col, sizeof texts.TitleBar - 1, texts.TitleBar);
        return r;
    }();
    return row;
}

const std::string& secondRow() {
    static const std::string row = [] {
        std::string r(RowCells, static_cast<char>(bench::FrameDouble));
        r.front() = static_cast<char>(bench::FrameTopLeft);
        r.back() = static_cast<char>(bench::FrameTopRight);
        return r;
    }();
    return row;
}

// The length of the line end at `at`: 2 for CR LF, 1 for an LF alone (a
// transfer in text mode), 0 for none.
size_t lineEndAt(ByteStream& s, size_t at) {
    if (s.holds(at, CrLf)) return 2;
    return s.has(at) && s.at(at) == '\n' ? 1 : 0;
}

// Where the title line that starts at `at` ends: its first CR or LF. One
// cell past the longest title line (at + TitleCellsMax + 1) when there is
// none that near, or the bytes end first.
size_t titleLineEnd(ByteStream& s, size_t at) {
    return s.find(at + Prompt.size(), at + TitleCellsMax + 1, LineEndBytes);
}

// Whether a record starts at `at` by the marks that every record Kolvex
// writes bears: the prompt, a title line of 4 to 128 cells and its CR LF CR
// LF, then the panel's first two rows, each with its CR LF (or LFs alone,
// after a transfer in text mode). Other bytes match them only by a freak, so
// they find the records after damage.
bool recordStartsAt(ByteStream& s, size_t at) {
    if (!s.holds(at, Prompt)) return false;
    const size_t end = titleLineEnd(s, at);
    if (end - at < TitleCellsMin || end - at > TitleCellsMax) return false;
    size_t q = 0;
    if (s.holds(end, TitleEnd)) q = end + TitleEnd.size();
    else if (s.holds(end, LfLf)) q = end + LfLf.size();
    else return false;
    for (const std::string* row : {&firstRow(), &secondRow()}) {
        if (!s.holds(q, *row)) return false;
        const size_t e = lineEndAt(s, q + RowCells);
        if (e == 0) return false;
        q += RowCells + e;
    }
    return true;
}

// The fixed bytes that follow a title line in a record, in either form of
// its line ends: CR LF CR LF, row 0, CR LF, row 1, CR LF; or LFs alone.
const std::string& fixedTail(bool lfAlone) {
    static const std::string tails[2] = {
        std::string(TitleEnd) + firstRow() + std::string(CrLf) + secondRow() + std::string(CrLf),
        std::string(LfLf) + firstRow() + "\n" + secondRow() + "\n"};
    return tails[lfAlone ? 1 : 0];
}

// How many bytes at `at` follow `text` from its start.
size_t bytesMatching(ByteStream& s, size_t at, const std::string& text) {
    size_t n = 0;
    while (n < text.size() && s.has(at + n) && s.at(at + n) == text[n]) ++n;
    return n;
}

// How many records cut in a row within their first two rows a start may
// lead through to the whole one (or the end) after them.
constexpr int CutChain = 16;

// Whether a record begins at `at`: a whole start, or a record cut among the
// fixed bytes after its title line (its line ends, the panel's first two
// rows), which the bytes show by ending there, or by a record beginning right
// where those bytes stop.
bool recordBeginsAt(ByteStream& s, size_t at, int chain = CutChain) {
    if (recordStartsAt(s, at)) return true;
    if (!s.holds(at, Prompt)) return false;
    const size_t end = titleLineEnd(s, at);
    if (end - at < TitleCellsMin || end - at > TitleCellsMax) return false;
    for (bool lfAlone : {false, true}) {
        const std::string& tail = fixedTail(lfAlone);
        const size_t n = bytesMatching(s, end, tail);
        if (n == 0 || n == tail.size()) continue;
        if (!s.has(end + n)) return true;
        if (chain > 0 && recordBeginsAt(s, end + n, chain - 1)) return true;
    }
    return false;
}

// The first offset in [from, to) where a record begins; `to` when none does.
size_t nextRecordStart(ByteStream& s, size_t from, size_t to) {
    for (size_t at = s.find(from, to, Prompt.substr(0, 1)); at < to; at = s.find(at + 1, to, Prompt.substr(0, 1)))
        if (recordBeginsAt(s, at)) return at;
    return to;
}

// What the title reader found at a record's start: the cells of the title,
// where the rows start (or, when none follow, where the record ends), and
// the damage.
struct TitleFound {
    std::string titleBytes;
    size_t end;
    bool rowsFollow;
    std::optional<Damage> damage;
};

// A title line longer than any, or one the bytes end in: a record cut inside
// its title line, then the next record where one starts among the cells.
TitleFound readLongTitle(ByteStream& s, size_t p, size_t record) {
    auto damage = [&](std::string what) { return damageAt(record, TitleRow, p, std::move(what)); };
    const size_t from = p + Prompt.size();
    if (!s.has(p + TitleCellsMax)) {
        const size_t n = s.bytesRead() - p;
        return {s.copy(from, n - Prompt.size()), p + n, false,
                damage(formatted("the file ends in the title record, after %zu bytes", n))};
    }
    const size_t next = nextRecordStart(s, from, p + TitleCellsMax + 1);
    if (next <= p + TitleCellsMax)
        return {s.copy(from, next - from), next, false,
                damage(formatted("the title line is cut short after %zu bytes, where the next record starts: no "
                                 "title line is longer than %zu cells",
                                 next - p, TitleCellsMax))};
    return {s.copy(from, TitleCellsMax - Prompt.size()), p + TitleCellsMax, false,
            damage(formatted("the title line runs past %zu cells without a line end", TitleCellsMax))};
}

// The title record at p. The title line ends at its first CR: a record cut
// before it and a whole record after it read as one record with a longer
// title, which only a line longer than the editor makes gives away.
TitleFound readTitle(ByteStream& s, size_t p, size_t record) {
    const size_t lineEnd = titleLineEnd(s, p);
    if (lineEnd > p + TitleCellsMax) return readLongTitle(s, p, record);
    auto damage = [&](std::string what) { return damageAt(record, TitleRow, p, std::move(what)); };
    const size_t cells = lineEnd - p;
    // The cells after "? " up to the one after the last character.
    std::string titleBytes = s.copy(p + Prompt.size(), cells >= 3 ? cells - 3 : 0);
    if (s.holds(lineEnd, TitleEnd)) {
        if (cells >= TitleCellsMin) return {std::move(titleBytes), lineEnd + TitleEnd.size(), true, std::nullopt};
        return {std::move(titleBytes), lineEnd + TitleEnd.size(), true,
                damage(formatted("the title line is %zu cells long, shorter than one character gives", cells))};
    }
    if (s.holds(lineEnd, LfLf))
        return {std::move(titleBytes), lineEnd + LfLf.size(), true,
                damage("the title record ends in LF LF, not CR LF CR LF")};
    // Its line ends are not whole: the next record starts among them, the
    // bytes end, or something else stands there.
    const size_t next = nextRecordStart(s, lineEnd, lineEnd + TitleEnd.size());
    if (next < lineEnd + TitleEnd.size())
        return {std::move(titleBytes), next, false,
                damage(formatted("the title record is cut short in its CR LF CR LF, after %zu bytes: the next "
                                 "record starts there",
                                 next - p))};
    if (!s.has(lineEnd + TitleEnd.size() - 1)) {
        const size_t n = s.bytesRead() - p;
        return {std::move(titleBytes), p + n, false,
                damage(formatted("the file ends in the title record, after %zu bytes", n))};
    }
    return {std::move(titleBytes), lineEnd, false, damage("the title line is not followed by CR LF CR LF")};
}

// What the row reader found at a row's place: its 80 cells when they could
// be told, where reading goes on, whether the record goes on after this row,
// the damage, and how far the row's bytes reached.
struct RowFound {
    std::optional<std::string> cells;
    size_t next;
    bool recordGoesOn;
    std::optional<Damage> damage;
    size_t reach;
};

// A row by its own bytes: its cells and CR LF where they should be, else up
// to the LF that ends it, or cut by the end of the bytes.
RowFound rowByItsBytes(ByteStream& s, size_t q, int row, size_t record) {
    const size_t r = static_cast<size_t>(row);
    auto damage = [&](std::string what) { return damageAt(record, row, q, std::move(what)); };
    if (s.find(q, q + RowCells, LineEndBytes) == q + RowCells && s.holds(q + RowCells, CrLf))
        return {s.copy(q, RowCells), q + RowSpan, true, std::nullopt, q + RowSpan};
    // The row does not end where it should: bytes were lost or added, a
    // transfer turned CR LF into LF, or the file ends in it.
    const size_t lf = s.find(q, q + RowSearch, "\n");
    if (lf < q + RowSearch) {
        const bool cr = lf > q && s.at(lf - 1) == '\r';
        const size_t len = (cr ? lf - 1 : lf) - q;
        if (len == RowCells && !cr)  // the cells are whole; a transfer turned CR LF into LF
            return {s.copy(q, RowCells), lf + 1, true, damage(formatted("row %zu ends in LF alone, not CR LF", r)),
                    lf + 1};
        return {std::nullopt, lf + 1, true, damage(formatted("row %zu is %zu bytes long, not %zu", r, len, RowCells)),
                lf + 1};
    }
    if (!s.has(q + RowSearch - 1)) {
        const size_t n = s.bytesRead() - q;
        return {std::nullopt, q + n, false,
                damage(formatted("the file ends in row %zu, after %zu of its %zu bytes", r, n, RowSpan)), q + n};
    }
    return {std::nullopt, q, false, damage(formatted("row %zu has no line end within %zu bytes", r, RowSearch)),
            q + RowSearch};
}

// The row at q. A record that starts among the bytes the row would take
// ends this one there: the row keeps only what is its own.
RowFound readRow(ByteStream& s, size_t q, int row, size_t record) {
    const size_t r = static_cast<size_t>(row);
    auto damage = [&](std::string what) { return damageAt(record, row, q, std::move(what)); };
    if (!s.has(q)) return {std::nullopt, q, false, damage(formatted("the file ends before row %zu", r)), q};
    RowFound found = rowByItsBytes(s, q, row, record);
    const size_t start = nextRecordStart(s, q, found.reach);
    if (start == found.reach) return found;
    const size_t n = start - q;
    std::optional<std::string> cells;
    std::string what;
    if (n == 0) {
        what = formatted("the record ends before row %zu: the next record starts here", r);
    } else if (n < RowCells) {
        what = formatted("row %zu is cut short after %zu bytes: the next record starts there", r, n);
    } else if (n == RowCells) {  // the cells are whole; the line end is gone
        cells = s.copy(q, RowCells);
        what = formatted("row %zu has no line end: the next record starts right after its %zu cells", r, RowCells);
    } else if (n == RowCells + 1 && s.at(q + RowCells) == '\r') {
        cells = s.copy(q, RowCells);
        what = formatted("row %zu is cut short after its cells and CR: the next record starts there", r);
    } else {
        what = formatted("row %zu runs on for %zu bytes without a line end: the next record starts there", r, n);
    }
    return {std::move(cells), start, false, damage(std::move(what)), start};
}

// The line end after the last row that closes a record: where reading goes
// on, and the damage.
struct RecordEndFound {
    size_t next;
    std::optional<Damage> damage;
};

RecordEndFound readRecordEnd(ByteStream& s, size_t q, size_t record) {
    if (s.holds(q, CrLf)) return {q + 2, std::nullopt};
    auto damage = [&](const char* what) { return damageAt(record, EndRow, q, what); };
    if (s.has(q) && s.at(q) == '\n') return {q + 1, damage("the last line end is LF alone, not CR LF")};
    if (s.has(q) && s.at(q) == '\r')
        return {q + 1, damage("the line end that closes the record (CR LF after row 24) is cut short after its CR")};
    return {q, damage("the line end that closes the record (CR LF after row 24) is missing")};
}

// A record read, where reading goes on, and whether a record may start
// there by its prompt alone: after the record's last row, or where the next
// record starts.
struct RecordRead {
    Record record;
    size_t next;
    bool boundary;
};

// The record that starts with "? " at p: its title, its rows and the line end
// that closes it, as far as they are there and no further than where the
// next record starts, then its fields. Its damage is added in the order found.
RecordRead readRecord(ByteStream& s, size_t p, size_t number, std::vector<Damage>& damage) {
    auto note = [&](std::optional<Damage> d) {
        if (d) damage.push_back(std::move(*d));
    };
    RecordRead read{Record{}, p, false};
    Record& r = read.record;
    r.number = number;
    r.offset = p;
    TitleFound title = readTitle(s, p, number);
    const bool titleWhole = !title.damage;
    note(std::move(title.damage));
    r.titleBytes = std::move(title.titleBytes);
    r.title = cp437ToUtf8(trimmed(r.titleBytes));

    size_t q = title.end;
    bool goesOn = title.rowsFollow;
    size_t whole = 0;
    for (int row = 0; row < RowCount && goesOn; ++row) {
        RowFound found = readRow(s, q, row, number);
        if (found.cells) {
            r.rows[static_cast<size_t>(row)] = std::move(*found.cells);
            r.rowOffsets[static_cast<size_t>(row)] = q;
            if (!found.damage) ++whole;
        }
        note(std::move(found.damage));
        q = found.next;
        goesOn = found.recordGoesOn;
    }
    if (goesOn) {
        RecordEndFound end = readRecordEnd(s, q, number);
        note(std::move(end.damage));
        q = end.next;
    }
    r.length = q - r.offset;
    r.complete = titleWhole && whole == RowCount && goesOn && r.length == title.end - p + RowsLength;
    readFields(r, damage);
    read.next = q;
    read.boundary = goesOn || recordBeginsAt(s, q);
    return read;
}

// A stretch of bytes that starts no record: from p up to the next record
// start or the end of the bytes, and whether it holds Ctrl-Z alone.
struct Stretch {
    size_t end;
    bool eofMarksOnly;
};

// Passes the stretch at p, letting go of its bytes as it goes: however long
// it is, it is held a block at a time.
Stretch passStretch(ByteStream& s, size_t p) {
    constexpr std::string_view EofMark = "\x1A";  // a DOS COPY in text mode may leave Ctrl-Z at the end
    bool marksOnly = true;
    for (size_t at = p;;) {
        const size_t stop = at + ScanStep;
        const size_t prompt = s.find(at, stop, Prompt.substr(0, 1));
        if (marksOnly && s.find(at, prompt, EofMark, true) < prompt) marksOnly = false;
        if (prompt < stop) {
            if (recordBeginsAt(s, prompt)) return {prompt, marksOnly};
            marksOnly = false;
            at = prompt + 1;
        } else if (!s.has(stop - 1)) {
            return {s.bytesRead(), marksOnly};
        } else {
            at = stop;
        }
        s.release(at);
    }
}

Damage strayDamage(size_t from, size_t to, size_t recordsBefore) {
    std::string where = recordsBefore == 0 ? std::string("before the first record")
                                           : formatted("after record %zu", recordsBefore);
    return damageAt(0, NoRow, from,
                    formatted("%zu bytes ", to - from) + where + " belong to no record (a record starts with \"? \")");
}

}  // namespace

ReadResult readReport(ByteStream& s) {
    ReadResult result;
    size_t p = 0;
    // A record may start by its prompt alone at the first byte and right
    // after a record; anywhere else it must bear every mark of a start.
    bool boundary = true;
    while (s.has(p)) {
        s.release(p);
        if (boundary && s.holds(p, Prompt)) {
            RecordRead read = readRecord(s, p, result.records.size() + 1, result.damage);
            result.records.push_back(std::move(read.record));
            p = read.next;
            boundary = read.boundary;
            continue;
        }
        const Stretch stray = passStretch(s, p);
        if (stray.end > p && !(stray.eofMarksOnly && !s.has(stray.end)))
            result.damage.push_back(strayDamage(p, stray.end, result.records.size()));
        p = stray.end;
        boundary = true;
    }
    // A file without a record is one fault, however many bytes it holds.
    if (result.records.empty()) {
        std::string what = "the file holds no report record";
        if (!result.damage.empty())
            what += formatted(": none of its %zu bytes starts one (a record starts with \"? \")", s.bytesRead());
        result.damage.assign(1, damageAt(0, NoRow, 0, what));
    }
    return result;
}

ReadResult readReport(std::string_view bytes) {
    ByteStream stream(memoryReader(bytes));
    return readReport(stream);
}

}  // namespace report
