#include "tools/report/report_reader.h"

#include <algorithm>
#include <cstdio>

#include "tools/report/cp437.h"

namespace report {

const std::array<LineInfo, 14> Lines = {{
    {2, " Algorithm Data Read  Transfer .. ", "Algorithm Data Read Transfer", 5, 10, Unit::KBytesPerSec, false, 36400, 1, {}},
    {1, " Algorithm Data Write Transfer .. ", "Algorithm Data Write Transfer", 6, 10, Unit::KBytesPerSec, false, 18200, 1, {}},
    {3, " Composite R/W Rate { NORMALized }", "Composite R/W Rate { NORMALized }", 7, 10, Unit::KBytesPerSec, true, 54600, 2, {1, 2}},
    {5, " Buffered 32kB Read  Transfer ... ", "Buffered 32kB Read Transfer", 9, 10, Unit::KBytesPerSec, false, 36400, 1, {}},
    {4, " Buffered 32kB Write Transfer ... ", "Buffered 32kB Write Transfer", 10, 10, Unit::KBytesPerSec, false, 36400, 1, {}},
    {6, " Composite R/W Rate { FAST Cache }", "Composite R/W Rate { FAST Cache }", 11, 10, Unit::KBytesPerSec, true, 72800, 2, {4, 5}},
    {9, " 32 Bit RAM to Video Data Transfer", "32 Bit RAM to Video Data Transfer", 13, 10, Unit::KBytesPerSec, false, 72800, 1, {}},
    {8, " 16 Bit RAM to Video Data Transfer", "16 Bit RAM to Video Data Transfer", 14, 10, Unit::KBytesPerSec, false, 72800, 1, {}},
    {7, "  8 Bit RAM to Video Data Transfer", "8 Bit RAM to Video Data Transfer", 15, 10, Unit::KBytesPerSec, false, 36400, 1, {}},
    {10, " 32 Bit RAM to  RAM  Data Transfer", "32 Bit RAM to RAM Data Transfer", 16, 10, Unit::KBytesPerSec, false, 145600, 1, {}},
    {11, "  8 Bit Video to Video D. Transfer", "8 Bit Video to Video D. Transfer", 17, 10, Unit::KBytesPerSec, false, 36400, 1, {}},
    {12, " Composite RAM/VIDEO Transfer Rate", "Composite RAM/VIDEO Transfer Rate", 18, 10, Unit::KBytesPerSec, true, 364000, 5, {7, 8, 9, 10, 11}},
    {13, " Composite BUS Data Transfer Rate ", "Composite BUS Data Transfer Rate", 20, 10, Unit::KBytesPerSec, true, 491400, 9, {3, 6, 12}},
    {14, "", "Instruction rate", 21, 29, Unit::MIpS, false, 0, 0, {}},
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

namespace {

constexpr std::string_view CrLf = "\r\n";
constexpr std::string_view TitleEnd = "\r\n\r\n";
constexpr char Nul = '\0';

bool lineEndAt(std::string_view b, size_t at) { return at + 2 <= b.size() && b.substr(at, 2) == CrLf; }

bool promptAt(std::string_view b, size_t at) { return at + 2 <= b.size() && b[at] == '?' && b[at + 1] == ' '; }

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

// The first place in [from, to] where a record with a whole title and first
// row begins.
size_t findRecordStart(std::string_view b, size_t from, size_t to) {
    to = std::min(to, b.size());
    for (size_t s = from; s < to; ++s)
        if (promptAt(b, s) && titleLengthAt(b, s, true)) return s;
    return std::string_view::npos;
}

bool onlyEofMarks(std::string_view b, size_t from) {
    // A DOS COPY in text mode may leave Ctrl-Z at the end; it is no damage.
    return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(from), b.end(),
                       [](char c) { return c == '\x1A'; });
}

std::string trimmed(std::string_view s) {
    size_t a = 0, e = s.size();
    while (a < e && (s[a] == ' ' || s[a] == Nul)) ++a;
    while (e > a && (s[e - 1] == ' ' || s[e - 1] == Nul)) --e;
    return std::string(s.substr(a, e - a));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string fmt(const char* format, size_t a) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, a);
    return buf;
}

std::string fmt2(const char* format, size_t a, size_t b) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

// Places 1-5 and 7-9 of a kBytes/Sec RateText: leading blanks, then digits.
struct Places {
    bool ok = true;
    std::string digits;
    bool digitBefore6 = false;
};

Places readPlaces(std::string_view t) {
    Places p;
    for (size_t i = 1; i <= 9; ++i) {
        if (i == 6) continue;
        if (isDigit(t[i])) {
            p.digits += t[i];
            if (i < 6) p.digitBefore6 = true;
        } else if (t[i] != ' ' || !p.digits.empty()) {
            p.ok = false;
        }
    }
    if (!isDigit(t[9])) p.ok = false;
    return p;
}

}  // namespace

std::optional<Figure> parseRateText(std::string_view t, Unit unit) {
    if (t.size() != 21) return std::nullopt;
    const bool mips = unit == Unit::MIpS;
    // '=' marks a figure of the precise mode; the instruction rate has one form.
    if (mips ? t[0] != '\x10' : t[0] != '\xF7' && t[0] != '=') return std::nullopt;
    if (t.substr(10) != (mips ? std::string_view("  MIpS   \x11 ") : std::string_view(" kBytes/Sec")))
        return std::nullopt;
    Figure f;
    f.present = true;
    f.unit = unit;
    f.shown = trimmed(t.substr(1, 9));
    f.precise = t[0] == '=';
    if (!mips) {
        // Above 9,999,999 the nine places hold the digits alone; below it
        // the millions take places 1 and 2 ("1,234,567").
        std::string_view places = t.substr(1, 9);
        size_t first = places.find_first_not_of(' ');
        std::string_view body = first == std::string_view::npos ? std::string_view() : places.substr(first);
        if (body.size() >= 8 && body[0] != '0' && std::all_of(body.begin(), body.end(), isDigit)) {
            f.value = std::stoull(std::string(body));
            return f;
        }
        if (t[2] == ',') {
            for (size_t i : {1, 3, 4, 5, 7, 8, 9})
                if (!isDigit(t[i])) return std::nullopt;
            if (t[1] == '0' || t[6] != ',') return std::nullopt;
            std::string digits;
            for (size_t i = 1; i <= 9; ++i)
                if (isDigit(t[i])) digits += t[i];
            f.value = std::stoull(digits);
            return f;
        }
        Places p = readPlaces(t);
        if (!p.ok) return std::nullopt;
        if (t[6] == ',') {
            if (!isDigit(t[5]) || !isDigit(t[7]) || !isDigit(t[8])) return std::nullopt;
        } else if (t[6] != ' ' || p.digitBefore6) {
            return std::nullopt;
        }
        f.value = std::stoull(p.digits);
        return f;
    }
    // Instruction form: a point at place 6 and three decimals after it. A
    // fraction may come with its leading zeros blanked ("  . 12" is 0.012).
    if (t[6] != '.') return std::nullopt;
    uint64_t whole = 0;
    bool seenDigit = false;
    for (size_t i = 1; i <= 5; ++i) {
        if (isDigit(t[i])) {
            whole = whole * 10 + static_cast<uint64_t>(t[i] - '0');
            seenDigit = true;
        } else if (t[i] != ' ' || seenDigit) {
            return std::nullopt;
        }
    }
    uint64_t fraction = 0;
    seenDigit = false;
    for (size_t i = 7; i <= 9; ++i) {
        if (isDigit(t[i])) {
            fraction = fraction * 10 + static_cast<uint64_t>(t[i] - '0');
            seenDigit = true;
        } else if (t[i] == ' ' && !seenDigit) {
            fraction *= 10;
        } else {
            return std::nullopt;
        }
    }
    if (!isDigit(t[9])) return std::nullopt;
    f.value = whole * 1000 + fraction;
    return f;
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

namespace {

class FieldReader {
public:
    FieldReader(Record& r, std::vector<Damage>& damage) : r_(r), damage_(damage) {}

    void run() {
        readDriveRow();
        readSystemRow();
        readClockRow();
        readFooter();
        readFigures();
    }

private:
    const std::string* row(int n) const { return r_.rows[n] ? &*r_.rows[n] : nullptr; }

    static bool has(const std::string& row, size_t col, std::string_view text) {
        return row.compare(col, text.size(), text) == 0;
    }

    void notice(int row, std::string what) {
        Damage d;
        d.record = r_.number;
        d.row = row;
        d.offset = r_.rowOffsets[static_cast<size_t>(row)];
        d.what = std::move(what);
        damage_.push_back(std::move(d));
    }

    void readDriveRow() {
        const std::string* row2 = row(2);
        if (!row2) return;
        if (!has(*row2, 5, "  Drive:\\Data \xF7  ") || (*row2)[23] != ':') {
            notice(2, "the drive text is not in columns 5-21");
            return;
        }
        r_.testDrive = (*row2)[22];
        r_.testPath = cp437ToUtf8(trimmed(std::string_view(*row2).substr(22, 10)));
    }

    void readSystemRow() {
        const std::string* row3 = row(3);
        if (!row3) return;
        const std::string& s = *row3;
        if (!has(s, 8, "Mirandole  \xF7   CPU ") || !has(s, 37, " kB   ") || !has(s, 55, "    Verify ")) {
            notice(3, "the system text is not in columns 8-69");
            return;
        }
        r_.modelCode = cp437ToUtf8(s.substr(27, 2));
        std::string mem = s.substr(32, 5);
        r_.memoryText = cp437ToUtf8(mem);
        std::string digits = trimmed(mem);
        if (!digits.empty() && std::all_of(digits.begin(), digits.end(), isDigit))
            r_.memoryKB = static_cast<uint32_t>(std::stoul(digits));
        r_.equipment = cp437ToUtf8(s.substr(43, 12));
        r_.verify = cp437ToUtf8(trimmed(s.substr(66, 3)));
    }

    static bool clockShape(std::string_view c) {
        // " 1:05:09 pm": hour with a blank tens place, minutes, seconds, am/pm.
        return c.size() == 11 && (c[0] == ' ' || c[0] == '1') && isDigit(c[1]) && c[2] == ':' &&
               isDigit(c[3]) && isDigit(c[4]) && c[5] == ':' && isDigit(c[6]) && isDigit(c[7]) &&
               c[8] == ' ' && (c[9] == 'a' || c[9] == 'p') && c[10] == 'm';
    }

    void readClockRow() {
        const std::string* row21 = row(21);
        if (!row21) return;
        const std::string& s = *row21;
        if (!has(s, 3, "Start") || !has(s, 60, "Stop")) {
            notice(21, "\"Start\" and \"Stop\" are not at columns 3 and 60");
            return;
        }
        std::string_view start = std::string_view(s).substr(9, 11);
        std::string_view stop = std::string_view(s).substr(65, 11);
        if (clockShape(start))
            r_.startTime = std::string(start);
        else
            notice(21, "no start time in columns 9-19");
        if (clockShape(stop))
            r_.stopTime = std::string(stop);
        else
            notice(21, "no stop time in columns 65-75");
    }

    void readFooter() {
        const std::string* row22 = row(22);
        const std::string* row24 = row(24);
        // On a 43- or 50-line screen the first 25 rows end inside the body:
        // the footer, with the date and the DOS version, is not recorded.
        if (!row22 || (*row22)[0] != '\xD4') return;
        if (const std::string* row23 = row(23)) r_.message = cp437ToUtf8(trimmed(*row23));
        if (!row24) return;
        const std::string& s = *row24;
        if (!has(s, 2, "Kolvex v") || !has(s, 14, "  DOS ")) {
            notice(24, "the version text is not in columns 2-25");
            return;
        }
        r_.programVersion = cp437ToUtf8(s.substr(10, 4));
        char maj0 = s[20], maj1 = s[21], min0 = s[23], min1 = s[24];
        if ((maj0 == 'v' || isDigit(maj0)) && isDigit(maj1) && s[22] == '.' && isDigit(min0) && isDigit(min1)) {
            std::string v;
            if (maj0 != 'v') v += maj0;
            v += maj1;
            v += '.';
            v += min0;
            v += min1;
            r_.dosVersion = v;
        } else {
            notice(24, "no DOS version in columns 20-24");
        }
        std::string_view date = std::string_view(s).substr(59, 19);
        bool shape = date[3] == ' ' && date[7] == ' ' && date[10] == ' ' && date[15] == ' ' &&
                     isDigit(date[11]) && isDigit(date[12]) && isDigit(date[13]) && isDigit(date[14]) &&
                     isDigit(date[9]) && isDigit(date[18]);
        if (shape)
            r_.date = cp437ToUtf8(date);
        else
            notice(24, "no date in columns 59-77");
    }

    void readFigures() {
        for (size_t i = 0; i < Lines.size(); ++i) {
            const LineInfo& line = Lines[i];
            const std::string* s = row(line.row);
            if (!s) continue;
            size_t rateAt = static_cast<size_t>(line.col);
            if (line.unit == Unit::KBytesPerSec) {
                if (!has(*s, static_cast<size_t>(line.col), line.label)) {
                    notice(line.row, "the label of result line " + std::to_string(line.number) +
                                         " is not at columns 10-43");
                    continue;
                }
                rateAt = 45;
            }
            std::optional<Figure> f = parseRateText(std::string_view(*s).substr(rateAt, 21), line.unit);
            if (!f) {
                notice(line.row, fmt2("no figure in columns %zu-%zu", rateAt, rateAt + 20));
                continue;
            }
            r_.figures[i] = *f;
        }
    }

    Record& r_;
    std::vector<Damage>& damage_;
};

}  // namespace

ReadResult readReport(std::string_view b) {
    ReadResult result;
    auto damage = [&](size_t record, int row, size_t offset, std::string what) {
        Damage d;
        d.record = record;
        d.row = row;
        d.offset = offset;
        d.what = std::move(what);
        result.damage.push_back(std::move(d));
    };
    const size_t n = b.size();
    size_t p = 0;
    size_t number = 0;
    while (p < n) {
        if (onlyEofMarks(b, p)) break;
        if (!promptAt(b, p)) {
            size_t next = findRecordStart(b, p + 1, n);
            size_t end = next == std::string_view::npos ? n : next;
            std::string where = number == 0 ? std::string("before the first record")
                                            : fmt("after record %zu", number);
            damage(0, NoRow, p,
                   fmt("%zu bytes ", end - p) + where + " belong to no record (a record starts with \"? \")");
            if (next == std::string_view::npos) break;
            p = next;
            continue;
        }

        Record r;
        r.number = ++number;
        r.offset = p;
        std::optional<TitleEnding> ending = titleLengthAt(b, p, false);
        if (!ending) {
            size_t next = findRecordStart(b, p + 2, n);
            damage(r.number, TitleRow, p,
                   next == std::string_view::npos && n - p < TitleRecordMax
                       ? fmt("the file ends in the title record, after %zu bytes", n - p)
                       : std::string("the title record has no CR LF CR LF within 132 bytes"));
            // What there is of the title still names the run.
            std::string_view rest = b.substr(p + 2, std::min(n, next) - p - 2);
            r.titleBytes = std::string(rest.substr(0, std::min(rest.find_first_of(CrLf), TitleRecordMax - 4)));
            r.title = cp437ToUtf8(trimmed(r.titleBytes));
            p = next == std::string_view::npos ? n : next;
            r.length = p - r.offset;
            result.records.push_back(std::move(r));
            continue;
        }
        const size_t t = ending->length;
        if (ending->lfOnly) damage(r.number, TitleRow, p, "the title record ends in LF LF, not CR LF CR LF");
        // The cells after "? " up to the one after the last character.
        const size_t cells = t - (ending->lfOnly ? 2 : 4);
        r.titleBytes = std::string(b.substr(p + 2, cells - 3));
        r.title = cp437ToUtf8(trimmed(r.titleBytes));

        size_t q = p + t;
        bool cut = false;
        size_t whole = 0;
        for (int row = 0; row < RowCount; ++row) {
            if (q >= n) {
                damage(r.number, row, q, fmt("the file ends before row %zu", static_cast<size_t>(row)));
                cut = true;
                break;
            }
            if (promptAt(b, q) && titleLengthAt(b, q, true)) {
                damage(r.number, row, q,
                       fmt("the record ends before row %zu: the next record starts here", static_cast<size_t>(row)));
                cut = true;
                break;
            }
            std::string_view cells = b.substr(q, std::min<size_t>(RowWidth, n - q));
            if (lineEndAt(b, q + RowWidth) && cells.find_first_of(CrLf) == std::string_view::npos) {
                r.rows[row] = std::string(cells);
                r.rowOffsets[row] = q;
                ++whole;
                q += RowWidth + 2;
                continue;
            }
            // The row does not end where it should: another record started
            // inside it (a run whose disk filled, then a later run), the file
            // ends in it, or bytes were lost or added.
            size_t lf = b.find('\n', q);
            size_t lineEnd = lf == std::string_view::npos ? n : lf;
            size_t next = findRecordStart(b, q + 1, lineEnd);
            if (next != std::string_view::npos) {
                if (next - q == RowWidth) {
                    // The cells are whole; the line ends after them are gone.
                    r.rows[row] = std::string(b.substr(q, RowWidth));
                    r.rowOffsets[row] = q;
                    damage(r.number, row, q,
                           fmt("row %zu has no line end: the next record starts right after its 80 cells",
                               static_cast<size_t>(row)));
                } else {
                    damage(r.number, row, q,
                           fmt2("row %zu is cut short after %zu bytes: the next record starts there",
                                static_cast<size_t>(row), next - q));
                }
                q = next;
                cut = true;
                break;
            }
            if (lf == std::string_view::npos) {
                damage(r.number, row, q,
                       fmt2("the file ends in row %zu, after %zu of its 82 bytes", static_cast<size_t>(row), n - q));
                q = n;
                cut = true;
                break;
            }
            bool cr = lf > q && b[lf - 1] == '\r';
            size_t len = (cr ? lf - 1 : lf) - q;
            if (len == RowWidth) {
                // The cells are whole; only the line end was changed (a
                // transfer that turned CR LF into LF).
                r.rows[row] = std::string(b.substr(q, RowWidth));
                r.rowOffsets[row] = q;
                damage(r.number, row, q, fmt("row %zu ends in LF alone, not CR LF", static_cast<size_t>(row)));
            } else {
                damage(r.number, row, q,
                       fmt2("row %zu is %zu bytes long, not 80", static_cast<size_t>(row), len));
            }
            q = lf + 1;
        }
        if (!cut) {
            if (lineEndAt(b, q)) {
                q += 2;
            } else if (q < n && b[q] == '\n') {
                damage(r.number, EndRow, q, "the last line end is LF alone, not CR LF");
                q += 1;
            } else {
                damage(r.number, EndRow, q, "the line end that closes the record (CR LF after row 24) is missing");
            }
        }
        r.length = q - r.offset;
        r.complete = whole == RowCount && !cut && r.length == t + RowsLength;
        FieldReader(r, result.damage).run();
        result.records.push_back(std::move(r));
        p = q;
    }
    if (result.records.empty()) damage(0, NoRow, 0, "the file holds no report record");
    return result;
}

}  // namespace report
