/*
 * Builds the CSV text in memory, the header row first and then one row per run, numbered from 1 in
 * the order given. The header and the rows are separate lists of cells that match by position
 * alone, so a column added, moved or dropped in one must change at the same place in the other.
 * Cells stay plain text until appendRow joins them, and quoting is done there and nowhere else.
 */
#include "tools/report/csv.h"

namespace report {

namespace {

// A field without special characters goes out as it is, an empty one as nothing at all. Otherwise
// it is wrapped in quotes and each inner quote doubled: a"b becomes "a""b".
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
    // An open range has no last count to list, so its smallest stands for it: from 3 up gives
    // "3-", while the counts 4 to 6 give "4 5 6".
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
        // Has to skip the same lines as the last loop of runRow, or the tick cells would stand
        // under the wrong names.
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
    // An absent figure still takes a cell; leaving it out would shift the rest of the row one
    // column to the left.
    for (const Figure& f : r.figures) cells.push_back(f.present ? plainValue(f) : "");
    cells.push_back(timingText(recordTiming(r)));
    std::optional<uint64_t> cycles = dosboxCycles(r);
    cells.push_back(cycles ? std::to_string(*cycles) : "");
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (Lines[i].unit != Unit::KBytesPerSec) continue;
        std::optional<TickRange> t = tickRange(r, i);
        cells.push_back(t ? countsText(*t) : "");
        cells.push_back(t && t->fits ? boundText(t->low) : "");
        // Tested apart from fits, so a range with no upper end keeps its ticks and low and leaves
        // only this cell blank.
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

}  // namespace

std::string formatCsv(const std::vector<Run>& runs) {
    std::string out;
    appendRow(out, header());
    for (size_t k = 0; k < runs.size(); ++k) appendRow(out, runRow(runs[k], k + 1));
    return out;
}

}  // namespace report
