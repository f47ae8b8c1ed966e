// The table in stages: its rows (the runs' fields, then their figures), the
// widths its columns need, the blocks of runs that fit the width side by
// side, and the text of each block and of the notes.
#include "tools/report/table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/report/cp437.h"
#include "tools/report/record_fields.h"

namespace report {

namespace {

// Titles wrap at this width when there is room, as narrow as a figure when
// there is not; other fields wrap only when the width asks for it.
constexpr size_t TitleWidth = 22;
constexpr size_t NarrowestWrap = 10;

// ---- texts of the cells ------------------------------------------------------------

std::string ratioText(double r) {
    char buf[32];
    // Two decimals, or two significant digits for a ratio below 0.1, which
    // would otherwise read as 0.00.
    std::snprintf(buf, sizeof buf, r >= 100 ? "%.0f" : r >= 0.1 || r == 0 ? "%.2f" : "%.2g", r);
    return buf;
}

// The range a figure's ticks allow, widened to whole kBytes/Sec.
std::string rangeText(const Record& r, size_t line) {
    const Figure& f = r.figures[line];
    if (!f.present) return "-";
    if (f.precise) return "";  // no range: the timing is not over whole ticks
    std::optional<TickRange> t = tickRange(r, line);
    if (!t || !t->fits) return "-";
    std::string low = grouped(static_cast<uint64_t>(std::floor(t->low)));
    return low + "\u2013" + (t->high ? grouped(static_cast<uint64_t>(std::ceil(*t->high))) : "\u221E");
}

std::string cyclesText(const Record& r) {
    std::optional<uint64_t> c = dosboxCycles(r);
    return c ? "\u2248 " + std::to_string(*c) : "-";
}

std::string orDash(const std::optional<std::string>& s) { return s ? *s : std::string("-"); }

// Words of a text broken into lines of at most width cells; a word longer
// than that is cut.
std::vector<std::string> wrap(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t lineWidth = 0;
    size_t i = 0;
    auto flush = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
        lineWidth = 0;
    };
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        if (j == i) break;
        std::string word = text.substr(i, j - i);
        i = j;
        size_t w = displayWidth(word);
        if (lineWidth != 0 && lineWidth + 1 + w > width) flush();
        while (w > width) {
            // Cut at a code point boundary.
            size_t cut = 0, cells = 0;
            while (cut < word.size() && cells < width) {
                ++cut;
                while (cut < word.size() && (static_cast<uint8_t>(word[cut]) & 0xC0) == 0x80) ++cut;
                ++cells;
            }
            if (lineWidth != 0) flush();
            lines.push_back(word.substr(0, cut));
            word = word.substr(cut);
            w = displayWidth(word);
        }
        if (w == 0) continue;
        if (lineWidth != 0) {
            line += ' ';
            ++lineWidth;
        }
        line += word;
        lineWidth += w;
    }
    flush();
    if (lines.empty()) lines.push_back("");
    return lines;
}

size_t widestWord(const std::string& text) {
    size_t w = 0;
    for (size_t at = 0; at <= text.size();) {
        size_t blank = std::min(text.find(' ', at), text.size());
        w = std::max(w, displayWidth(text.substr(at, blank - at)));
        at = blank + 1;
    }
    return w;
}

std::string pad(const std::string& s, size_t width, bool right) {
    size_t w = displayWidth(s);
    if (w >= width) return s;
    std::string fill(width - w, ' ');
    return right ? fill + s : s + fill;
}

std::string rule(size_t width) {
    std::string s;
    for (size_t i = 0; i < width; ++i) s += "\u2500";
    return s;
}

// ---- the rows ----------------------------------------------------------------------

// A row of the table: a label, a unit, a cell per run and one per ratio
// column (the first run has none). Text cells stand as they are, wrapped
// cells break into lines inside their column; a rule and a blank row have no
// cells.
enum class Kind { Text, Wrapped, Rule, Blank };

struct Row {
    Kind kind = Kind::Text;
    std::string label, unit;
    std::vector<std::string> values, ratios;
};

// The table's rows, and what its notes must explain.
struct TableRows {
    std::vector<Row> rows;
    size_t titleRow = 0;  // the titles, which wrap at TitleWidth
    bool lowerBounds = false, precise = false;

    Row& add(Kind kind, size_t runs, std::string label = "", std::string unit = "") {
        rows.push_back({kind, std::move(label), std::move(unit), std::vector<std::string>(runs),
                        std::vector<std::string>(runs)});
        return rows.back();
    }
};

// A field of a run, as a row shows it.
struct FieldRow {
    const char* name;
    std::string (*text)(const Run&);
};

const FieldRow Fields[] = {
    {"Record", [](const Run& run) { return runSource(run); }},
    // The date text's day of the year on a row of its own, so that it does
    // not read as part of the date.
    {"Date",
     [](const Run& run) {
         const std::optional<std::string>& date = run.record->date;
         return date ? trimmed(date->substr(0, DayOfYearAt)) : std::string("-");
     }},
    {"Day of year",
     [](const Run& run) {
         const std::optional<unsigned>& day = run.record->dayOfYear;
         return day ? std::to_string(*day) : std::string("-");
     }},
    {"Start", [](const Run& run) { return orDash(clockTime(run.record->startTime)); }},
    {"Stop", [](const Run& run) { return orDash(clockTime(run.record->stopTime)); }},
    {"Kolvex version", [](const Run& run) { return orDash(run.record->programVersion); }},
    {"DOS version", [](const Run& run) { return orDash(run.record->dosVersion); }},
    {"Model code", [](const Run& run) { return orDash(run.record->modelCode); }},
    {"Memory",
     [](const Run& run) {
         const Record& r = *run.record;
         return r.memoryKB ? std::to_string(*r.memoryKB) + " kB" : orDash(r.memoryText);
     }},
    {"Equipment", [](const Run& run) { return orDash(run.record->equipment); }},
    {"Test drive",
     [](const Run& run) {
         const Record& r = *run.record;
         return r.testDrive ? std::string(1, *r.testDrive) + ":" : "-";
     }},
    {"Timing", [](const Run& run) { return std::string(timingText(recordTiming(*run.record))); }},
};

// Gaps between the groups of the panel: disk algorithm, disk buffered,
// memory and video, the bus and the instruction rate.
bool groupStartsAt(size_t i) { return i == 3 || i == 6 || i == 12; }

// Stage 1: the runs' numbers and titles, a rule, and a row per field.
void addFieldRows(TableRows& t, const std::vector<Run>& runs) {
    const size_t n = runs.size();
    Row& head = t.add(Kind::Wrapped, n);
    for (size_t k = 0; k < n; ++k) {
        head.values[k] = "#" + std::to_string(k + 1) + (runs[k].record->complete ? "" : " (damaged)");
        if (k > 0) head.ratios[k] = "vs #1";
    }
    t.titleRow = t.rows.size();
    Row& title = t.add(Kind::Wrapped, n);
    for (size_t k = 0; k < n; ++k) title.values[k] = runs[k].record->title;
    t.add(Kind::Rule, n);
    for (const FieldRow& f : Fields) {
        Row& row = t.add(Kind::Wrapped, n, f.name);
        for (size_t k = 0; k < n; ++k) row.values[k] = f.text(runs[k]);
    }
}

// The range row under line i: none when no run has a range to show (precise
// runs alone).
void addRangeRow(TableRows& t, const std::vector<Run>& runs, size_t i) {
    Row range{Kind::Text, "", "range", std::vector<std::string>(runs.size()), std::vector<std::string>(runs.size())};
    bool any = false;
    for (size_t k = 0; k < runs.size(); ++k) {
        range.values[k] = rangeText(*runs[k].record, i);
        any = any || !range.values[k].empty();
    }
    if (any) t.rows.push_back(std::move(range));
}

// Stage 2: a rule, a row per result line with its ratios (and its range
// with ranges asked for), the groups apart, then the DOSBox cycles.
void addFigureRows(TableRows& t, const std::vector<Run>& runs, const TableOptions& options) {
    const size_t n = runs.size();
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (i == 0) t.add(Kind::Rule, n);
        else if (groupStartsAt(i)) t.add(Kind::Blank, n);
        Row& row = t.add(Kind::Text, n, Lines[i].name, unitText(Lines[i].unit));
        for (size_t k = 0; k < n; ++k) {
            const Record& r = *runs[k].record;
            row.values[k] = figureText(r, i);
            std::optional<TickRange> range = tickRange(r, i);
            t.lowerBounds = t.lowerBounds || (range && range->lowerBound());
            t.precise = t.precise || (r.figures[i].present && r.figures[i].precise);
            if (k > 0) {
                std::optional<double> q = ratioToFirst(runs, k, i);
                row.ratios[k] = q ? ratioText(*q) : "-";
            }
        }
        if (options.ranges && Lines[i].unit == Unit::KBytesPerSec) addRangeRow(t, runs, i);
    }
    Row& cycles = t.add(Kind::Text, n, "DOSBox cycles");
    for (size_t k = 0; k < n; ++k) cycles.values[k] = cyclesText(*runs[k].record);
}

// ---- the columns -----------------------------------------------------------------

// Stage 3: what the columns need. Per run: the width no cell can go below (a
// figure, a word), the width it takes unwrapped, and its ratio column.
struct ColumnWidths {
    size_t label = 0, unit = 0;
    std::vector<size_t> labels;  // the labels of rows with a unit, narrowest first
    size_t unitless = 0;         // the widest label of a row without one
    std::vector<size_t> hard, soft, ratio;

    // Run k's column when no column may be wider than cap.
    size_t column(size_t k, size_t cap) const { return std::max(hard[k], std::min(soft[k], cap)); }
    // The line width of runs [a, b) side by side after a label column of
    // labelWidth.
    size_t block(size_t a, size_t b, size_t cap, size_t labelWidth) const {
        size_t w = labelWidth + 2 + unit;
        for (size_t k = a; k < b; ++k) w += 2 + column(k, cap) + (k > 0 ? 2 + ratio[k] : 0);
        return w;
    }
    size_t widestSoft() const { return soft.empty() ? 0 : *std::max_element(soft.begin(), soft.end()); }
    // A row without a unit has the unit column for its label too.
    size_t labelRoom(const Row& r, size_t labelWidth) const {
        return labelWidth + (r.unit.empty() ? 2 + unit : 0);
    }
    // The label column of a block of run a alone where it does not fit
    // beside the widest label: as wide as the labels that fit, and as the
    // rows without a unit need, in what the run leaves of the width at its
    // narrowest. The longer labels stand on rows of their own.
    size_t labelFitting(size_t a, size_t width) const {
        const size_t rest = block(a, a + 1, 0, 0);
        const size_t room = width > rest ? width - rest : 0;
        size_t fit = unitless > 2 + unit ? unitless - 2 - unit : 0;
        for (size_t l : labels)
            if (l <= room) fit = std::max(fit, l);
        return std::min(fit, room);
    }
};

ColumnWidths measureColumns(const TableRows& t, size_t runs) {
    ColumnWidths w;
    w.hard.assign(runs, 0);
    w.soft.assign(runs, 0);
    w.ratio.assign(runs, 0);
    for (const Row& r : t.rows) {
        w.label = std::max(w.label, displayWidth(r.label));
        w.unit = std::max(w.unit, displayWidth(r.unit));
        if (r.label.empty()) continue;
        if (r.unit.empty()) w.unitless = std::max(w.unitless, displayWidth(r.label));
        else w.labels.push_back(displayWidth(r.label));
    }
    std::sort(w.labels.begin(), w.labels.end());
    for (size_t k = 0; k < runs; ++k) {
        for (size_t row = 0; row < t.rows.size(); ++row) {
            const Row& r = t.rows[row];
            const std::string& v = r.values[k];
            w.ratio[k] = std::max(w.ratio[k], displayWidth(r.ratios[k]));
            if (r.kind == Kind::Text) {
                w.hard[k] = std::max(w.hard[k], displayWidth(v));
                w.soft[k] = std::max(w.soft[k], displayWidth(v));
            } else if (r.kind == Kind::Wrapped) {
                w.hard[k] = std::max(w.hard[k], std::min(widestWord(v), NarrowestWrap));
                size_t unwrapped = row == t.titleRow ? std::min(displayWidth(v), TitleWidth) : displayWidth(v);
                w.soft[k] = std::max(w.soft[k], unwrapped);
            }
        }
        w.soft[k] = std::max(w.soft[k], w.hard[k]);
    }
    return w;
}

// ---- the blocks ----------------------------------------------------------------------

// Runs [first, end) side by side, no column wider than cap, after a label
// column of label cells; a row with a longer label has it on a row of its own
// above its cells.
struct Block {
    size_t first, end, cap, label;
};

// Stage 4: blocks of as many runs as fit at their narrowest, then as wide as
// the width allows; one block of every run when asked to be wide. Where not
// even one run fits beside the labels, the label column narrows to the
// labels that do.
std::vector<Block> splitIntoBlocks(const ColumnWidths& w, size_t runs, const TableOptions& options) {
    if (options.wide || runs == 0) return {{0, runs, w.widestSoft(), w.label}};
    std::vector<Block> blocks;
    for (size_t a = 0; a < runs;) {
        size_t label = w.label;
        if (w.block(a, a + 1, 0, label) > options.width) label = w.labelFitting(a, options.width);
        size_t b = a + 1;
        while (b < runs && w.block(a, b + 1, 0, label) <= options.width) ++b;
        size_t cap = w.widestSoft();
        while (cap > 0 && w.block(a, b, cap, label) > options.width) --cap;
        blocks.push_back({a, b, cap, label});
        a = b;
    }
    return blocks;
}

// ---- the text --------------------------------------------------------------------

// One row in a block: a label wider than the block's label column on its
// own line, wrapped to the block's width, then the cells as their lines, the
// row as tall as its tallest cell.
std::string renderRow(const Row& r, const ColumnWidths& w, const Block& block, const std::vector<size_t>& widths) {
    std::string out;
    const size_t labelRoom = w.labelRoom(r, block.label);
    const bool labelAbove = displayWidth(r.label) > labelRoom;
    if (labelAbove)
        for (const std::string& l : wrap(r.label, w.block(block.first, block.end, block.cap, block.label)))
            out += l + "\n";
    std::vector<std::vector<std::string>> cells;
    size_t height = 1;
    for (size_t k = block.first; k < block.end; ++k) {
        const std::string& v = r.values[k];
        cells.push_back(r.kind == Kind::Wrapped ? wrap(v, widths[k - block.first]) : std::vector<std::string>{v});
        height = std::max(height, cells.back().size());
    }
    for (size_t h = 0; h < height; ++h) {
        std::string line = labelRoom > block.label
                               ? pad(h == 0 && !labelAbove ? r.label : "", labelRoom, false)
                               : pad(h == 0 && !labelAbove ? r.label : "", block.label, false) + "  " +
                                     pad(h == 0 ? r.unit : "", w.unit, false);
        for (size_t k = block.first; k < block.end; ++k) {
            const std::vector<std::string>& c = cells[k - block.first];
            line += "  " + pad(h < c.size() ? c[h] : "", widths[k - block.first], true);
            if (k > 0) line += "  " + pad(h == 0 ? r.ratios[k] : "", w.ratio[k], true);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

// Stage 5: a block's rows, rules as wide as the block.
std::string renderBlock(const TableRows& t, const ColumnWidths& w, const Block& block) {
    std::vector<size_t> widths;
    for (size_t k = block.first; k < block.end; ++k) widths.push_back(w.column(k, block.cap));
    std::string out;
    for (const Row& r : t.rows) {
        if (r.kind == Kind::Rule) out += rule(w.block(block.first, block.end, block.cap, block.label)) + "\n";
        else if (r.kind == Kind::Blank) out += "\n";
        else out += renderRow(r, w, block, widths);
    }
    return out;
}

// What the marks mean, wrapped to the width.
std::string renderNotes(const TableRows& t, const TableOptions& options) {
    std::vector<std::string> notes;
    if (t.lowerBounds)
        notes.push_back("\u2265 a lower bound: the test's timed interval (or that of every test of a composite) "
                        "ended within one tick of the BIOS clock (about 55 ms), so its rate may be any higher and "
                        "a ratio with it is as uncertain.");
    if (options.ranges)
        notes.push_back("range: the rates the whole ticks behind a figure allow for its timed interval, which "
                        "holds the test's start click (a fixed countdown of about 1.7 million instructions) as "
                        "well as its transfer, so the transfer alone ran faster. The interval lies above one tick "
                        "less than its count and at most at its count; a composite's above its sum of ticks less "
                        "one tick for each of its tests. \u221E: no upper bound.");
    if (t.precise)
        notes.push_back("Timing precise: the run's figures are precise timings (marked '=' on the panel), "
                        "not counts of whole ticks: they have no range.");
    notes.push_back("DOSBox cycles: the cycles=fixed setting at which DOSBox, one instruction a cycle, runs the "
                    "instruction pass as fast: the same pass, not the same machine.");
    const size_t noteWidth = std::max<size_t>(options.width, 20);
    std::string out;
    for (const std::string& note : notes) {
        out += '\n';
        for (const std::string& l : wrap(note, noteWidth)) out += l + "\n";
    }
    return out;
}

}  // namespace

std::string formatTable(const std::vector<Run>& runs, const TableOptions& options) {
    TableRows rows;
    addFieldRows(rows, runs);
    addFigureRows(rows, runs, options);
    const ColumnWidths widths = measureColumns(rows, runs.size());
    std::string out;
    const std::vector<Block> blocks = splitIntoBlocks(widths, runs.size(), options);
    for (size_t b = 0; b < blocks.size(); ++b) out += (b ? "\n" : "") + renderBlock(rows, widths, blocks[b]);
    return out + renderNotes(rows, options);
}

}  // namespace report
