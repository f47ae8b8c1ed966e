/*
 * Puts the JSON together as text, each function returning one finished value for its caller to
 * place: formatJson calls runObject for each run, which calls figureObject for each line.
 * tickMembers differs, returning members that start with a comma and fit only inside an object
 * already begun. Damage is gathered from the sources and not from the runs, so a file that yielded
 * no run can still report its damage.
 */
#include "tools/report/json.h"

#include <cstdio>

namespace report {

namespace {

// Returns the text with its surrounding quotes. Bytes from 80h up are copied unchanged, so the
// text must already be UTF-8 for the result to be valid JSON.
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // Where char is signed, a byte such as C3h is negative and would pass for a control
        // character in the test below.
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", u);
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Keeps a missing value (null) apart from an empty one (""), which the CSV shows alike.
std::string jsonOpt(const std::optional<std::string>& s) { return s ? jsonString(*s) : "null"; }

std::string jsonRow(int row) {
    // The special rows are caught before the last return, which would write their constants as if
    // they were row numbers.
    if (row == TitleRow) return "\"title\"";
    if (row == EndRow) return "\"end\"";
    if (row == NoRow) return "null";
    return std::to_string(row);
}

std::string jsonBool(bool b) { return b ? "true" : "false"; }

// A tick-timed figure's ticks, the counts that fit (null when every count
// from the numerator up does, [] when none does), and its range.
std::string tickMembers(const TickRange& t) {
    std::string o = ", \"ticks\": ";
    if (!t.fits) {
        o += "[]";
    } else if (!t.largest) {
        o += "null";
    } else {
        o += "[";
        // The smallest count is taken as the first of the list, and so is the one without a comma
        // before it: 4 to 6 gives [4, 5, 6].
        for (uint64_t c : t.counts()) o += (c == t.smallest ? "" : ", ") + std::to_string(c);
        o += "]";
    }
    o += ", \"low\": " + (t.fits ? boundText(t.low) : std::string("null"));
    o += ", \"high\": " + (t.high ? boundText(*t.high) : std::string("null"));
    return o;
}

// Figure i of run k.
std::string figureObject(const std::vector<Run>& runs, size_t k, size_t i) {
    const Record& r = *runs[k].record;
    const Figure& f = r.figures[i];
    std::string o = "{\"line\": " + std::to_string(Lines[i].number);
    o += ", \"label\": " + jsonString(Lines[i].name);
    o += ", \"unit\": " + jsonString(unitText(Lines[i].unit));
    o += ", \"composite\": " + jsonBool(Lines[i].composite);
    // Written without quotes, as a JSON number, so plainValue must give bare digits with no
    // thousands separators or marks.
    o += ", \"value\": " + (f.present ? plainValue(f) : std::string("null"));
    o += ", \"shown\": " + (f.present ? jsonString(f.shown) : std::string("null"));
    // The form the table and the chart show, for a page that shows it too.
    o += ", \"text\": " + (f.present ? jsonString(figureText(r, i)) : std::string("null"));
    std::optional<double> q = ratioToFirst(runs, k, i);
    // Starts as "null", so a figure without a ratio needs no branch of its own.
    char buf[32] = "null";
    if (q) std::snprintf(buf, sizeof buf, "%.4f", *q);
    o += ", \"ratio_to_first\": " + std::string(buf);
    // A figure without a tick range lacks these three keys altogether; they are not written as
    // null, so a script has to test for them.
    if (std::optional<TickRange> t = tickRange(r, i)) o += tickMembers(*t);
    return o + "}";
}

// Run k, its fields and then its figures.
std::string runObject(const std::vector<Run>& runs, size_t k) {
    const Record& r = *runs[k].record;
    std::string o = "{\"run\": " + std::to_string(k + 1);
    o += ", \"file\": " + jsonString(runs[k].source->file);
    o += ", \"record\": " + std::to_string(r.number);
    o += ", \"offset\": " + std::to_string(r.offset);
    o += ", \"length\": " + std::to_string(r.length);
    o += ", \"complete\": " + jsonBool(r.complete);
    o += ",\n     \"title\": " + jsonString(r.title);
    o += ", \"date\": " + jsonOpt(r.date);
    o += ", \"day_of_year\": " + (r.dayOfYear ? std::to_string(*r.dayOfYear) : std::string("null"));
    o += ", \"start\": " + jsonOpt(clockTime(r.startTime));
    o += ", \"stop\": " + jsonOpt(clockTime(r.stopTime));
    o += ",\n     \"kolvex_version\": " + jsonOpt(r.programVersion);
    o += ", \"dos_version\": " + jsonOpt(r.dosVersion);
    o += ", \"model\": " + jsonOpt(r.modelCode);
    o += ", \"memory_kb\": " + (r.memoryKB ? std::to_string(*r.memoryKB) : std::string("null"));
    o += ", \"memory_text\": " + jsonOpt(r.memoryText);
    o += ", \"equipment\": " + jsonOpt(r.equipment);
    o += ", \"verify\": " + jsonOpt(r.verify);
    o += ", \"test_drive\": " + (r.testDrive ? jsonString(std::string(1, *r.testDrive)) : std::string("null"));
    o += ", \"test_path\": " + jsonOpt(r.testPath);
    o += ", \"message\": " + jsonOpt(r.message);
    o += ",\n     \"reference\": " + jsonBool(runs[k].source->reference);
    o += ", \"timing\": " + jsonString(timingText(recordTiming(r)));
    std::optional<uint64_t> cycles = dosboxCycles(r);
    o += ", \"dosbox_cycles\": " + (cycles ? std::to_string(*cycles) : std::string("null"));
    o += ",\n     \"figures\": [";
    // The separator goes before each element but the first, which leaves no trailing comma, an
    // error in JSON.
    for (size_t i = 0; i < Lines.size(); ++i) o += (i ? ",\n       " : "\n       ") + figureObject(runs, k, i);
    return o + "]}";
}

std::string damageObject(const Source& s, const Damage& d) {
    std::string o = "{\"file\": " + jsonString(s.file);
    // Record number 0 means that the damage belongs to no record, and is written as null.
    o += ", \"record\": " + (d.record ? std::to_string(d.record) : std::string("null"));
    o += ", \"row\": " + jsonRow(d.row);
    o += ", \"offset\": " + std::to_string(d.offset);
    return o + ", \"message\": " + jsonString(d.what) + "}";
}

}  // namespace

std::string formatJson(const std::vector<Run>& runs, const std::vector<Source>& sources) {
    std::string o = "{\n  \"runs\": [";
    for (size_t k = 0; k < runs.size(); ++k) o += (k ? ",\n    " : "\n    ") + runObject(runs, k);
    o += "\n  ],\n  \"damage\": [";
    // Shared by both loops, since a source may have no damage and the first entry can come from
    // any of them. An index, as used for the runs, would not tell.
    bool first = true;
    for (const Source& s : sources) {
        for (const Damage& d : s.result.damage) {
            o += (first ? "\n    " : ",\n    ") + damageObject(s, d);
            first = false;
        }
    }
    // Still true when no damage was found, and the list then closes on its own line as [].
    o += first ? "]\n}\n" : "\n  ]\n}\n";
    return o;
}

}  // namespace report
