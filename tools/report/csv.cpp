#include "tools/report/csv.h"

#include <algorithm>

namespace report {

namespace {

std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// The counts that fit, blank-separated; "N-" when every count from N fits.
std::string countsText(const TickRange& t) {
    if (!t.fits) return "";
    if (!t.largest) return std::to_string(t.smallest) + "-";
    std::string s;
    for (uint64_t c : t.counts()) s += (s.empty() ? "" : " ") + std::to_string(c);
    return s;
}

std::string orBlank(const std::optional<std::string>& s) { return s ? *s : std::string(); }

std::vector<std::string> header() {
    std::vector<std::string> cells = {"run",   "file",           "record",      "complete", "title",
                                      "date",  "day_of_year",    "start",       "stop",     "kolvex_version",
                                      "dos_version", "model",    "memory_kb",   "memory_text",
                                      "equipment", "verify",     "test_drive",  "test_path"};
    for (const LineInfo& line : Lines) cells.push_back(std::string(line.name) + " (" + unitText(line.unit) + ")");
    cells.push_back("timing");
    cells.push_back("dosbox_cycles");
    for (const LineInfo& line : Lines) {
        if (line.unit != Unit::KBytesPerSec) continue;
        for (const char* what : {" ticks", " low", " high"}) cells.push_back(std::string(line.name) + what);
    }
    return cells;
}

std::vector<std::string> runRow(const Run& run, size_t number) {
    const Record& r = *run.record;
    std::vector<std::string> cells = {std::to_string(number),
                                      run.source->file,
                                      std::to_string(r.number),
                                      r.complete ? "yes" : "no",
                                      r.title,
                                      orBlank(r.date),
                                      r.dayOfYear ? std::to_string(*r.dayOfYear) : "",
                                      orBlank(clockTime(r.startTime)),
                                      orBlank(clockTime(r.stopTime)),
                                      orBlank(r.programVersion),
                                      orBlank(r.dosVersion),
                                      orBlank(r.modelCode),
                                      r.memoryKB ? std::to_string(*r.memoryKB) : "",
                                      orBlank(r.memoryText),
                                      orBlank(r.equipment),
                                      orBlank(r.verify),
                                      r.testDrive ? std::string(1, *r.testDrive) : "",
                                      orBlank(r.testPath)};
    for (const Figure& f : r.figures) cells.push_back(f.present ? plainValue(f) : "");
    cells.push_back(timingText(recordTiming(r)));
    std::optional<uint64_t> cycles = dosboxCycles(r);
    cells.push_back(cycles ? std::to_string(*cycles) : "");
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (Lines[i].unit != Unit::KBytesPerSec) continue;
        std::optional<TickRange> t = tickRange(r, i);
        cells.push_back(t ? countsText(*t) : "");
        cells.push_back(t && t->fits ? boundText(t->low) : "");
        cells.push_back(t && t->high ? boundText(*t->high) : "");
    }
    return cells;
}

void appendRow(std::string& out, const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) out += ',';
        out += csvField(cells[i]);
    }
    out += "\r\n";
}

// ---- with --group ------------------------------------------------------------------

// The columns a grouped CSV has after a run's: the group's count and note,
// then for each line the count, lowest, highest, spread in per cent and
// which of its median, lowest and highest are lower bounds.
void addGroupHeader(std::vector<std::string>& cells) {
    cells.insert(cells.begin(), "column");
    cells.push_back("runs");
    cells.push_back("note");
    for (const LineInfo& line : Lines)
        for (const char* what : {" count", " lowest", " highest", " spread %", " lower bounds"})
            cells.push_back(std::string(line.name) + what);
}

std::string joined(const std::vector<std::string>& texts, const char* between) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : between) + t;
    return out;
}

// A group's row: its runs' numbers, files and records, its fields where
// its runs share them (else the values that differ, "; " between them),
// its medians, then its own columns.
std::vector<std::string> groupRow(const Group& g, const std::vector<Run>& runs, size_t column) {
    std::vector<std::vector<std::string>> rows;
    for (size_t k : g.runs) rows.push_back(runRow(runs[k], k + 1));
    auto distinct = [&](size_t cell) {
        std::vector<std::string> texts;
        for (const auto& row : rows)
            if (std::find(texts.begin(), texts.end(), row[cell]) == texts.end()) texts.push_back(row[cell]);
        return texts;
    };
    std::vector<std::string> numbers;
    for (size_t k : g.runs) numbers.push_back(std::to_string(k + 1));
    const bool complete = std::all_of(g.runs.begin(), g.runs.end(), [&](size_t k) { return runs[k].record->complete; });
    std::vector<std::string> cells = {std::to_string(column + 1), joined(numbers, " "), joined(distinct(1), "; "),
                                      groupRecords(g, runs), complete ? "yes" : "no", g.title};
    // The fields from the date to the test path, as the runs hold them.
    for (size_t cell = 5; cell < 18; ++cell) cells.push_back(joined(distinct(cell), "; "));
    for (const GroupLine& line : g.lines) cells.push_back(line.count ? medianValue(line) : "");
    cells.push_back(timingText(g.timing));
    std::optional<uint64_t> cycles = groupDosboxCycles(g);
    cells.push_back(cycles ? std::to_string(*cycles) : "");
    for (const LineInfo& line : Lines)
        if (line.unit == Unit::KBytesPerSec) cells.insert(cells.end(), 3, "");  // no ticks behind a median
    cells.push_back(std::to_string(g.runs.size()));
    cells.push_back(groupNote(g));
    for (const GroupLine& line : g.lines) {
        Figure f;
        f.unit = line.unit;
        auto plain = [&](uint64_t v) {
            f.value = v;
            return line.count ? plainValue(f) : std::string();
        };
        std::optional<double> spread = line.spread();
        std::vector<std::string> bounds;
        if (line.medianBound) bounds.push_back("median");
        if (line.lowestBound) bounds.push_back("lowest");
        if (line.highestBound) bounds.push_back("highest");
        cells.insert(cells.end(), {std::to_string(line.count), plain(line.lowest), plain(line.highest),
                                   spread ? boundText(*spread) : "", joined(bounds, " ")});
    }
    return cells;
}

}  // namespace

std::string formatCsv(const std::vector<Run>& runs, const Grouping& grouping) {
    std::string out;
    std::vector<std::string> head = header();
    addGroupHeader(head);
    appendRow(out, head);
    const size_t width = head.size();
    for (size_t c = 0; c < grouping.columns.size(); ++c) {
        const Column& column = grouping.columns[c];
        std::vector<std::string> cells;
        if (column.group) {
            cells = groupRow(grouping.groups[*column.group], runs, c);
        } else {
            cells = runRow(runs[column.run], column.run + 1);
            cells.insert(cells.begin(), std::to_string(c + 1));
            cells.resize(width);  // a run on its own: the group's columns blank
        }
        appendRow(out, cells);
    }
    return out;
}

std::string formatCsv(const std::vector<Run>& runs) {
    std::string out;
    appendRow(out, header());
    for (size_t k = 0; k < runs.size(); ++k) appendRow(out, runRow(runs[k], k + 1));
    return out;
}

}  // namespace report
