// The fields of a record, taken from their places on the panel's rows as
// bench/report_record.h gives them: the survey's status texts, the start and
// stop times, the footer's versions and date, and the fourteen figures.
#include "tools/report/record_fields.h"

#include <algorithm>

#include "tools/report/cp437.h"

namespace report {

namespace {

constexpr bench::PanelTexts Texts{};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The cells of a row from col on start with text.
bool has(const std::string& row, size_t col, std::string_view text) {
    return row.compare(col, text.size(), text) == 0;
}

// count characters of a panel text from at: the fixed parts a row must hold.
std::string_view part(const char* text, int at, int count) {
    return std::string_view(text + at, static_cast<size_t>(count));
}

// Columns first to last, for the messages.
std::string columns(int first, int count) { return formatted("columns %d-%d", first, first + count - 1); }

// The record's rows and where its damage goes.
struct Rows {
    Record& r;
    std::vector<Damage>& damage;

    const std::string* row(int n) const {
        const std::optional<std::string>& cells = r.rows[static_cast<size_t>(n)];
        return cells ? &*cells : nullptr;
    }
    void notice(int row, std::string what) {
        damage.push_back(damageAt(r.number, row, r.rowOffsets[static_cast<size_t>(row)], std::move(what)));
    }
};

void readDriveRow(Rows& rows) {
    constexpr bench::CellPos at = bench::DriveTextPos;
    const std::string* s = rows.row(at.row);
    if (!s) return;
    const size_t letter = bench::DriveLetterPos.col;
    if (!has(*s, at.col, part(Texts.DriveText, 0, bench::TestPathAt)) || (*s)[letter + 1] != ':') {
        rows.notice(at.row, "the drive text is not in " + columns(at.col, bench::TestPathAt));
        return;
    }
    rows.r.testDrive = (*s)[letter];
    rows.r.testPath = cp437ToUtf8(trimmed(std::string_view(*s).substr(letter, bench::TestPathLength)));
}

void readSystemRow(Rows& rows) {
    constexpr bench::CellPos at = bench::SystemTextPos;
    const std::string* row = rows.row(at.row);
    if (!row) return;
    const std::string& s = *row;
    const char* text = Texts.SystemText;
    auto fieldAt = [&](int offset) { return static_cast<size_t>(at.col + offset); };
    // The fixed parts between the fields: up to the model, between the
    // memory and the equipment, between the equipment and the verify state.
    auto fixedPart = [&](int from, int to) { return has(s, fieldAt(from), part(text, from, to - from)); };
    if (!fixedPart(0, bench::ModelFieldAt) || !fixedPart(bench::MemoryUnitAt, bench::EquipmentFieldAt) ||
        !fixedPart(bench::VerifyLabelAt, bench::VerifyFieldAt)) {
        rows.notice(at.row, "the system text is not in " + columns(at.col, sizeof Texts.SystemText - 1));
        return;
    }
    Record& r = rows.r;
    r.modelCode = cp437ToUtf8(s.substr(fieldAt(bench::ModelFieldAt), bench::ModelFieldLength));
    std::string mem = s.substr(fieldAt(bench::MemoryFieldAt), bench::MemoryFieldLength);
    r.memoryText = cp437ToUtf8(mem);
    std::string digits = trimmed(mem);
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), isDigit))
        r.memoryKB = static_cast<uint32_t>(std::stoul(digits));
    r.equipment = cp437ToUtf8(s.substr(fieldAt(bench::EquipmentFieldAt), bench::EquipmentFieldLength));
    r.verify = cp437ToUtf8(trimmed(s.substr(fieldAt(bench::VerifyFieldAt), bench::VerifyFieldLength)));
}

bool clockShape(std::string_view c) {
    // " 1:05:09 pm": hour with a blank tens place, minutes, seconds, am/pm.
    return c.size() == 11 && (c[0] == ' ' || c[0] == '1') && isDigit(c[1]) && c[2] == ':' && isDigit(c[3]) &&
           isDigit(c[4]) && c[5] == ':' && isDigit(c[6]) && isDigit(c[7]) && c[8] == ' ' &&
           (c[9] == 'a' || c[9] == 'p') && c[10] == 'm';
}

void readClockRow(Rows& rows) {
    constexpr int row = bench::StartLabelPos.row;
    static_assert(bench::StopLabelPos.row == row && bench::StartTimePos.row == row && bench::StopTimePos.row == row);
    const std::string* line = rows.row(row);
    if (!line) return;
    const std::string& s = *line;
    if (!has(s, bench::StartLabelPos.col, Texts.StartLabel) || !has(s, bench::StopLabelPos.col, Texts.StopLabel)) {
        rows.notice(row, formatted("\"%s\" and \"%s\" are not at columns %d and %d", Texts.StartLabel, Texts.StopLabel,
                                   bench::StartLabelPos.col, bench::StopLabelPos.col));
        return;
    }
    std::string_view start = std::string_view(s).substr(bench::StartTimePos.col, bench::ClockTextLength);
    std::string_view stop = std::string_view(s).substr(bench::StopTimePos.col, bench::ClockTextLength);
    if (clockShape(start))
        rows.r.startTime = std::string(start);
    else
        rows.notice(row, "no start time in " + columns(bench::StartTimePos.col, bench::ClockTextLength));
    if (clockShape(stop))
        rows.r.stopTime = std::string(stop);
    else
        rows.notice(row, "no stop time in " + columns(bench::StopTimePos.col, bench::ClockTextLength));
}

// "6.22" from "v6.22" or "10.00" in the version text's DOS places.
std::optional<std::string> dosVersion(std::string_view v) {
    char maj0 = v[0], maj1 = v[1], min0 = v[3], min1 = v[4];
    if (!(maj0 == 'v' || isDigit(maj0)) || !isDigit(maj1) || v[2] != '.' || !isDigit(min0) || !isDigit(min1))
        return std::nullopt;
    std::string s;
    if (maj0 != 'v') s += maj0;
    return s + maj1 + '.' + min0 + min1;
}

bool dateShape(std::string_view date) {
    // "Thu Feb 29 2024  60": blanks between the words, a day, a year and a day count.
    return date[3] == ' ' && date[7] == ' ' && date[10] == ' ' && date[15] == ' ' && isDigit(date[11]) &&
           isDigit(date[12]) && isDigit(date[13]) && isDigit(date[14]) && isDigit(date[9]) && isDigit(date[18]);
}

void readFooter(Rows& rows) {
    constexpr bench::CellPos at = bench::VersionTextPos;
    const std::string* frame = rows.row(bench::FooterRow);
    const std::string* status = rows.row(at.row);
    // On a 43- or 50-line screen the first 25 rows end inside the body:
    // the footer, with the date and the DOS version, is not recorded.
    if (!frame || static_cast<uint8_t>((*frame)[0]) != bench::FrameBottomLeft) return;
    if (const std::string* message = rows.row(bench::MessageStart.row)) rows.r.message = cp437ToUtf8(trimmed(*message));
    if (!status) return;
    const std::string& s = *status;
    const char* text = Texts.VersionText;
    auto fieldAt = [&](int offset) { return static_cast<size_t>(at.col + offset); };
    if (!has(s, at.col, part(text, 0, bench::ProgramVersionAt)) ||
        !has(s, fieldAt(bench::DosLabelAt), part(text, bench::DosLabelAt, bench::VersionMajorAt - bench::DosLabelAt))) {
        rows.notice(at.row, "the version text is not in " + columns(at.col, sizeof Texts.VersionText - 1));
        return;
    }
    Record& r = rows.r;
    r.programVersion = cp437ToUtf8(s.substr(fieldAt(bench::ProgramVersionAt), bench::ProgramVersionLength));
    constexpr int dosPlaces = bench::VersionMinorAt + 2 - bench::VersionMajorAt;  // "ah.al"
    std::string_view dosPlacesText = std::string_view(s).substr(fieldAt(bench::VersionMajorAt), dosPlaces);
    if (std::optional<std::string> v = dosVersion(dosPlacesText))
        r.dosVersion = *v;
    else
        rows.notice(at.row, "no DOS version in " + columns(at.col + bench::VersionMajorAt, dosPlaces));
    static_assert(bench::DateTextPos.row == at.row, "the date shares the status row");
    std::string_view date = std::string_view(s).substr(bench::DateTextPos.col, bench::DateTextLength);
    if (dateShape(date)) {
        r.date = cp437ToUtf8(date);
        const std::string day = trimmed(date.substr(DayOfYearAt));
        if (std::all_of(day.begin(), day.end(), isDigit)) r.dayOfYear = static_cast<unsigned>(std::stoul(day));
    } else
        rows.notice(at.row, "no date in " + columns(bench::DateTextPos.col, bench::DateTextLength));
}

void readFigures(Rows& rows) {
    for (size_t i = 0; i < Lines.size(); ++i) {
        const LineInfo& line = Lines[i];
        const std::string* s = rows.row(line.row);
        if (!s) continue;
        int rateAt = line.col;
        if (line.unit == Unit::KBytesPerSec) {
            if (!has(*s, static_cast<size_t>(line.col), line.label)) {
                rows.notice(line.row, formatted("the label of result line %d is not at ", line.number) +
                                          columns(line.col, bench::LabelLength));
                continue;
            }
            rateAt = line.col + bench::RateAfterLabel;
        }
        std::optional<Figure> f =
            parseRateText(std::string_view(*s).substr(static_cast<size_t>(rateAt), bench::RateTextLength), line.unit);
        if (!f) {
            rows.notice(line.row, "no figure in " + columns(rateAt, bench::RateTextLength));
            continue;
        }
        rows.r.figures[i] = *f;
    }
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

// The value of a kBytes/Sec figure's nine places.
std::optional<uint64_t> rateValue(std::string_view t) {
    // Above 9,999,999 the nine places hold the digits alone; below it
    // the millions take places 1 and 2 ("1,234,567").
    std::string_view places = t.substr(1, 9);
    size_t first = places.find_first_not_of(' ');
    std::string_view body = first == std::string_view::npos ? std::string_view() : places.substr(first);
    if (body.size() >= 8 && body[0] != '0' && std::all_of(body.begin(), body.end(), isDigit))
        return std::stoull(std::string(body));
    if (t[2] == ',') {
        for (size_t i : {1, 3, 4, 5, 7, 8, 9})
            if (!isDigit(t[i])) return std::nullopt;
        if (t[1] == '0' || t[6] != ',') return std::nullopt;
        std::string digits;
        for (size_t i = 1; i <= 9; ++i)
            if (isDigit(t[i])) digits += t[i];
        return std::stoull(digits);
    }
    Places p = readPlaces(t);
    if (!p.ok) return std::nullopt;
    if (t[6] == ',') {
        if (!isDigit(t[5]) || !isDigit(t[7]) || !isDigit(t[8])) return std::nullopt;
    } else if (t[6] != ' ' || p.digitBefore6) {
        return std::nullopt;
    }
    return std::stoull(p.digits);
}

// The value, in thousandths, of an instruction rate's nine places: a point
// at place 6 and three decimals after it. A fraction may come with its
// leading zeros blanked ("  . 12" is 0.012).
std::optional<uint64_t> instructionValue(std::string_view t) {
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
    return whole * 1000 + fraction;
}

}  // namespace

std::string trimmed(std::string_view s) {
    size_t a = 0, e = s.size();
    while (a < e && (s[a] == ' ' || s[a] == '\0')) ++a;
    while (e > a && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
    return std::string(s.substr(a, e - a));
}

void readFields(Record& r, std::vector<Damage>& damage) {
    Rows rows{r, damage};
    readDriveRow(rows);
    readSystemRow(rows);
    readClockRow(rows);
    readFooter(rows);
    readFigures(rows);
}

std::optional<Figure> parseRateText(std::string_view t, Unit unit) {
    if (t.size() != bench::RateTextLength) return std::nullopt;
    const bool mips = unit == Unit::MIpS;
    // '=' marks a figure of the precise mode; the instruction rate has one form.
    if (mips ? t[0] != bench::InstructionMark : t[0] != bench::TickMark && t[0] != bench::PreciseMark)
        return std::nullopt;
    if (t.substr(bench::RateUnitAt) != (mips ? bench::InstructionUnit : bench::RateUnit)) return std::nullopt;
    std::optional<uint64_t> value = mips ? instructionValue(t) : rateValue(t);
    if (!value) return std::nullopt;
    Figure f;
    f.present = true;
    f.unit = unit;
    f.value = *value;
    f.shown = trimmed(t.substr(1, 9));
    f.precise = t[0] == bench::PreciseMark;
    return f;
}

}  // namespace report
