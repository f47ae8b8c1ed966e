#include "tools/report/json.h"

#include <algorithm>
#include <cstdio>

namespace report {

namespace {

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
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

std::string jsonOpt(const std::optional<std::string>& s) { return s ? jsonString(*s) : "null"; }

std::string jsonRow(int row) {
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
    o += ", \"value\": " + (f.present ? plainValue(f) : std::string("null"));
    o += ", \"shown\": " + (f.present ? jsonString(f.shown) : std::string("null"));
    // The form the table and the chart show, for a page that shows it too.
    o += ", \"text\": " + (f.present ? jsonString(figureText(r, i)) : std::string("null"));
    std::optional<double> q = ratioToFirst(runs, k, i);
    char buf[32] = "null";
    if (q) std::snprintf(buf, sizeof buf, "%.4f", *q);
    o += ", \"ratio_to_first\": " + std::string(buf);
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
    for (size_t i = 0; i < Lines.size(); ++i) o += (i ? ",\n       " : "\n       ") + figureObject(runs, k, i);
    return o + "]}";
}

std::string damageObject(const Source& s, const Damage& d) {
    std::string o = "{\"file\": " + jsonString(s.file);
    o += ", \"record\": " + (d.record ? std::to_string(d.record) : std::string("null"));
    o += ", \"row\": " + jsonRow(d.row);
    o += ", \"offset\": " + std::to_string(d.offset);
    return o + ", \"message\": " + jsonString(d.what) + "}";
}

// ---- with --group ------------------------------------------------------------------

// Line i of a group: its count, median, extremes and spread, their texts
// as the table shows them and which of them are lower bounds.
std::string groupFigureObject(const GroupLine& line, size_t i) {
    Figure f;
    f.unit = line.unit;
    auto plain = [&](uint64_t v) {
        f.value = v;
        return line.count ? plainValue(f) : std::string("null");
    };
    auto text = [&](const std::string& t) { return line.count ? jsonString(t) : std::string("null"); };
    std::string o = "{\"line\": " + std::to_string(Lines[i].number);
    o += ", \"label\": " + jsonString(Lines[i].name);
    o += ", \"unit\": " + jsonString(unitText(Lines[i].unit));
    o += ", \"composite\": " + jsonBool(Lines[i].composite);
    o += ", \"count\": " + std::to_string(line.count);
    o += ", \"median\": " + (line.count ? medianValue(line) : std::string("null"));
    o += ", \"lowest\": " + plain(line.lowest);
    o += ", \"highest\": " + plain(line.highest);
    std::optional<double> spread = line.spread();
    o += ", \"spread\": " + (spread ? boundText(*spread) : std::string("null"));
    o += ", \"text\": " + text(medianText(line));
    o += ", \"lowest_text\": " + text(lowestText(line));
    o += ", \"highest_text\": " + text(highestText(line));
    o += ", \"spread_text\": " + text(spreadText(line));
    o += ", \"median_bound\": " + jsonBool(line.medianBound);
    o += ", \"lowest_bound\": " + jsonBool(line.lowestBound);
    o += ", \"highest_bound\": " + jsonBool(line.highestBound);
    return o + "}";
}

std::string groupObject(const Group& g, size_t number, const std::vector<Run>& runs) {
    std::string o = "{\"group\": " + std::to_string(number);
    o += ", \"label\": " + jsonString(groupLabel(g));
    o += ",\n     \"title\": " + jsonString(g.title);
    o += ", \"timing\": " + jsonString(timingText(g.timing));
    o += ", \"count\": " + std::to_string(g.runs.size());
    o += ", \"runs\": [";
    for (size_t n = 0; n < g.runs.size(); ++n) o += (n ? ", " : "") + std::to_string(g.runs[n] + 1);
    o += "], \"records\": " + jsonString(groupRecords(g, runs));
    const bool complete = std::all_of(g.runs.begin(), g.runs.end(), [&](size_t k) { return runs[k].record->complete; });
    o += ", \"complete\": " + jsonBool(complete);
    o += ",\n     \"differences\": [";
    for (size_t d = 0; d < g.differences.size(); ++d) {
        const FactDifference& f = g.differences[d];
        o += std::string(d ? ", " : "") + "{\"fact\": " + jsonString(f.key) + ", \"values\": [";
        for (size_t v = 0; v < f.values.size(); ++v) o += (v ? ", " : "") + jsonString(f.values[v]);
        o += "]}";
    }
    const std::string note = groupNote(g);
    o += "], \"note\": " + (note.empty() ? std::string("null") : jsonString(note));
    std::optional<uint64_t> cycles = groupDosboxCycles(g);
    o += ", \"dosbox_cycles\": " + (cycles ? std::to_string(*cycles) : std::string("null"));
    o += ",\n     \"figures\": [";
    for (size_t i = 0; i < Lines.size(); ++i) o += (i ? ",\n       " : "\n       ") + groupFigureObject(g.lines[i], i);
    return o + "]}";
}

}  // namespace

std::string formatJson(const std::vector<Run>& runs, const std::vector<Source>& sources, const Grouping* grouping) {
    std::string o = "{\n  \"runs\": [";
    for (size_t k = 0; k < runs.size(); ++k) o += (k ? ",\n    " : "\n    ") + runObject(runs, k);
    if (grouping) {
        o += "\n  ],\n  \"groups\": [";
        for (size_t g = 0; g < grouping->groups.size(); ++g)
            o += (g ? ",\n    " : "\n    ") + groupObject(grouping->groups[g], g + 1, runs);
        o += grouping->groups.empty() ? "" : "\n  ";
        o += "],\n  \"damage\": [";
    } else {
        o += "\n  ],\n  \"damage\": [";
    }
    bool first = true;
    for (const Source& s : sources) {
        for (const Damage& d : s.result.damage) {
            o += (first ? "\n    " : ",\n    ") + damageObject(s, d);
            first = false;
        }
    }
    o += first ? "]\n}\n" : "\n  ]\n}\n";
    return o;
}

}  // namespace report
