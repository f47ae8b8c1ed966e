/*
 * Turns records already read into a table, CSV, JSON or an SVG bar chart, each built up as one
 * string and returned to the caller. The sources are first flattened into a list of runs, and a
 * run's place in that list gives its number, its colour and, for the first, its role as the base
 * of the ratios. Runs point into the sources, so the sources must stay alive and unmoved until
 * formatting is done. Bounds on a figure are not stored: every format asks tickRange again for the
 * record and line at hand. Missing fields pass through as optionals, and each format has its own
 * way to write them.
 */
#include "tools/report/report_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>

#include "tools/report/cp437.h"
#include "tools/report/tick_ranges.h"

namespace report {

// Runs come out in source order, then record order, damaged records included. Each holds the
// addresses of its source and record, so adding to the sources or to a record list afterwards
// would leave them dangling.
std::vector<Run> collectRuns(const std::vector<Source>& sources) {
    std::vector<Run> runs;
    for (const Source& s : sources)
        for (const Record& r : s.result.records) runs.push_back({&s, &r});
    return runs;
}

// The line argument is an index into Lines and figures, not the line number printed in messages.
// The first run has no ratio to itself, and a missing figure on either side or a first figure of
// zero gives none. The test on run comes first, so an empty list is never indexed.
std::optional<double> ratioToFirst(const std::vector<Run>& runs, size_t run, size_t line) {
    if (run == 0 || run >= runs.size()) return std::nullopt;
    const Figure& first = runs[0].record->figures[line];
    const Figure& f = runs[run].record->figures[line];
    if (!first.present || !f.present || first.value == 0) return std::nullopt;
    return f.amount() / first.amount();
}

namespace {

// Only a forward slash separates; a path without one comes back whole.
std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string runSource(const Run& run) {
    return baseName(run.source->file) + " #" + std::to_string(run.record->number);
}

// The magnitude picks the format: 123.4 gives 123, 1.5 gives 1.50 and 0.0456 gives 0.046. An exact
// zero is kept out of the significant-digit form and reads 0.00.
std::string ratioText(double r) {
    char buf[32];
    // Two decimals, or two significant digits for a ratio below 0.1, which
    // would otherwise read as 0.00.
    std::snprintf(buf, sizeof buf, r >= 100 ? "%.0f" : r >= 0.1 || r == 0 ? "%.2f" : "%.2g", r);
    return buf;
}

// Splits the stored thousandths with integer arithmetic, so no binary rounding gets in. The
// padding to three places matters: 1012 gives 1.012, where an unpadded remainder would read 1.12.
std::string mipsText(uint64_t thousandths) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu.%03llu", static_cast<unsigned long long>(thousandths / 1000),
                  static_cast<unsigned long long>(thousandths % 1000));
    return buf;
}

// Digits without grouping commas, so that the CSV and JSON forms can be read as numbers; the
// panel's own spelling stays in the figure's shown text.
std::string plainValue(const Figure& f) {
    return f.unit == Unit::MIpS ? mipsText(f.value) : std::to_string(f.value);
}

// Words of a title broken into lines of at most width cells; a word longer
// than that is cut.
std::vector<std::string> wrap(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t lineWidth = 0;
    size_t i = 0;
    // Does nothing on an empty line, so it can be called before a word or at the end without
    // adding blank lines.
    auto flush = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
        lineWidth = 0;
    };
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        // Blanks have just been skipped, so an empty word means that the text has ended, perhaps
        // in blanks.
        if (j == i) break;
        std::string word = text.substr(i, j - i);
        i = j;
        size_t w = displayWidth(word);
        // The 1 is the blank that would join the word to the line: at width 10, a line of 6 takes
        // a word of 3 but not one of 4.
        if (lineWidth != 0 && lineWidth + 1 + w > width) flush();
        while (w > width) {
            // Cut at a code point boundary.
            size_t cut = 0, cells = 0;
            // Counts each code point as one cell and carries its UTF-8 continuation bytes
            // (10xxxxxx) along with it. The width must be at least 1, or nothing would be cut and
            // the outer loop would not end; table columns meet this because the heading "#1" alone
            // needs 2 cells.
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
        // A word cut into exact pieces leaves nothing over: 20 cells at width 10 have already
        // become two full lines.
        if (w == 0) continue;
        if (lineWidth != 0) {
            line += ' ';
            ++lineWidth;
        }
        line += word;
        lineWidth += w;
    }
    flush();
    // Empty or all-blank text still gives one line, so callers can count on at least one.
    if (lines.empty()) lines.push_back("");
    return lines;
}

// Widths are in display cells, not bytes, because marks such as the lower-bound sign take several
// bytes in UTF-8. With right set the text goes to the right edge. Text already as wide as the
// column is returned uncut, so the column must have been measured beforehand.
std::string pad(const std::string& s, size_t width, bool right) {
    size_t w = displayWidth(s);
    if (w >= width) return s;
    std::string fill(width - w, ' ');
    return right ? fill + s : s + fill;
}

// The line character is several bytes long in UTF-8, so it is appended once per cell; string's
// fill constructor repeats only a single char.
std::string rule(size_t width) {
    std::string s;
    for (size_t i = 0; i < width; ++i) s += "\u2500";
    return s;
}

// Gaps between the groups of the panel: disk algorithm, disk buffered,
// memory and video, the bus and the instruction rate.
bool groupStartsAt(size_t i) { return i == 3 || i == 6 || i == 12; }

}  // namespace

// Looks the instruction rate up by its line number, not by index, and rounds it to the nearest
// hundred cycles. A rate of 2.987 MIpS is stored as 2987; adding 50 gives 3037, and the integer
// division brings it to 3000.
std::optional<uint64_t> dosboxCycles(const Record& r) {
    const Figure* f = r.figure(14);
    if (!f || !f->present) return std::nullopt;
    return (f->value + 50) / 100 * 100;  // thousandths of MIpS are cycles a millisecond
}

// The panel's own text for a figure, with the lower-bound sign before it when its tick range has
// no upper end. The line argument is an index into figures.
std::string figureText(const Record& r, size_t line) {
    const Figure& f = r.figures[line];
    if (!f.present) return "-";
    std::optional<TickRange> t = tickRange(r, line);
    return t && t->lowerBound() ? "\u2265" + f.shown : f.shown;
}

namespace {

// A comma goes before a digit when the digits left, itself included, are a multiple of three: in
// 1234567 that is before the 2 and the 5. The test on i keeps 123456 from starting with one.
std::string grouped(uint64_t v) {
    std::string d = std::to_string(v);
    std::string out;
    for (size_t i = 0; i < d.size(); ++i) {
        if (i && (d.size() - i) % 3 == 0) out += ',';
        out += d[i];
    }
    return out;
}

// The range a figure's ticks allow, widened to whole kBytes/Sec.
std::string rangeText(const Record& r, size_t line) {
    // The two short answers differ on purpose: "-" marks a figure that is missing or that no tick
    // count fits, while an empty text marks a precise timing. The table drops a range row when all
    // its cells are empty.
    const Figure& f = r.figures[line];
    if (!f.present) return "-";
    if (f.precise) return "";  // no range: the timing is not over whole ticks
    std::optional<TickRange> t = tickRange(r, line);
    if (!t || !t->fits) return "-";
    // The low end is rounded down and the high end up, so the whole numbers printed still enclose
    // the range: 6066.667 is written as 6,066 when it is the low end and as 6,067 when it is the
    // high one.
    std::string low = grouped(static_cast<uint64_t>(std::floor(t->low)));
    return low + "\u2013" + (t->high ? grouped(static_cast<uint64_t>(std::ceil(*t->high))) : "\u221E");
}

std::string cyclesText(const Record& r) {
    std::optional<uint64_t> c = dosboxCycles(r);
    return c ? "\u2248 " + std::to_string(*c) : "-";
}

// The width in cells of the longest blank-separated word. When no blank is left, find gives npos
// and min turns it into the text's end, so the last word is measured and the next start lies past
// the end. Empty text gives 0.
size_t widestWord(const std::string& text) {
    size_t w = 0;
    for (size_t at = 0; at <= text.size();) {
        size_t blank = std::min(text.find(' ', at), text.size());
        w = std::max(w, displayWidth(text.substr(at, blank - at)));
        at = blank + 1;
    }
    return w;
}

}  // namespace

// Works in passes: fill every row with a cell for each run, measure the columns, split the runs
// into blocks that fit the width, print all rows once per block, then add the notes. Filling must
// be finished before measuring, since one long cell can change how the runs are split.
std::string formatTable(const std::vector<Run>& runs, const TableOptions& options) {
    // Titles wrap at this width when there is room, as narrow as a figure
    // when there is not; other fields wrap only when the width asks for it.
    constexpr size_t TitleWidth = 22;
    // A wrapped column may be squeezed to this many cells even if it holds a longer word, which
    // wrap then cuts. Figures are not subject to it and keep their full width.
    constexpr size_t NarrowestWrap = 10;

    struct FieldRow {
        const char* name;
        std::function<std::string(const Run&)> get;
    };
    auto opt = [](const std::optional<std::string>& s) { return s ? *s : std::string("-"); };
    const std::vector<FieldRow> fields = {
        {"Record", [&](const Run& run) { return runSource(run); }},
        {"Date", [&](const Run& run) { return opt(run.record->date); }},
        {"Start", [&](const Run& run) { return opt(run.record->startTime); }},
        {"Stop", [&](const Run& run) { return opt(run.record->stopTime); }},
        {"Kolvex version", [&](const Run& run) { return opt(run.record->programVersion); }},
        {"DOS version", [&](const Run& run) { return opt(run.record->dosVersion); }},
        {"Model code", [&](const Run& run) { return opt(run.record->modelCode); }},
        {"Memory",
         [&](const Run& run) {
             // Falls back to the cells as they stood on the panel when they did not parse as a
             // number, so that an odd memory text still shows.
             const Record& r = *run.record;
             return r.memoryKB ? std::to_string(*r.memoryKB) + " kB" : opt(r.memoryText);
         }},
        {"Equipment", [&](const Run& run) { return opt(run.record->equipment); }},
        {"Test drive",
         [&](const Run& run) {
             const Record& r = *run.record;
             return r.testDrive ? std::string(1, *r.testDrive) + ":" : "-";
         }},
        {"Timing", [&](const Run& run) { return std::string(timingText(recordTiming(*run.record))); }},
    };

    // The table's rows, each with a cell per run and one per ratio column.
    enum class Kind { Text, Wrapped, Rule, Blank };
    // The values and ratios are indexed by run number over all runs, not by place in a block.
    // Rules and blanks carry empty cells too, so the measuring loop can index any row.
    struct Row {
        Kind kind = Kind::Text;
        std::string label, unit;
        std::vector<std::string> values, ratios;
    };
    const size_t n = runs.size();
    std::deque<Row> rows;  // rows stay where they are as more are added
    // Returns a pointer to the new row for the caller to fill. Adding to the end of a deque leaves
    // references to its elements valid, which the heading relies on: its pointer is used after the
    // title row has been added.
    auto addRow = [&](Kind kind, std::string label = "", std::string unit = "") {
        Row r;
        r.kind = kind;
        r.label = std::move(label);
        r.unit = std::move(unit);
        r.values.assign(n, "");
        r.ratios.assign(n, "");
        rows.push_back(std::move(r));
        return &rows.back();
    };
    bool lowerBounds = false, precise = false;
    // The title's index in rows. The measuring pass knows the title by this number alone, so a row
    // added before it means changing this too.
    const size_t titleRow = 1;
    {
        Row* head = addRow(Kind::Wrapped);
        Row* title = addRow(Kind::Wrapped);
        for (size_t k = 0; k < n; ++k) {
            // As a wrapped row, a heading such as "#1 (damaged)", 12 cells wide, can fold onto two
            // lines and does not force its column wider.
            head->values[k] = "#" + std::to_string(k + 1) + (runs[k].record->complete ? "" : " (damaged)");
            if (k > 0) head->ratios[k] = "vs #1";
            title->values[k] = runs[k].record->title;
        }
    }
    addRow(Kind::Rule);
    for (const FieldRow& f : fields) {
        Row* row = addRow(Kind::Wrapped, f.name);
        for (size_t k = 0; k < n; ++k) row->values[k] = f.get(runs[k]);
    }
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (i == 0) addRow(Kind::Rule);
        else if (groupStartsAt(i)) addRow(Kind::Blank);
        Row* row = addRow(Kind::Text, Lines[i].name, unitText(Lines[i].unit));
        for (size_t k = 0; k < n; ++k) {
            const Record& r = *runs[k].record;
            row->values[k] = figureText(r, i);
            // The flags gather over all runs and lines, so that the notes at the end explain a
            // mark only where one came up.
            std::optional<TickRange> t = tickRange(r, i);
            lowerBounds = lowerBounds || (t && t->lowerBound());
            precise = precise || (r.figures[i].present && r.figures[i].precise);
            if (k > 0) {
                std::optional<double> q = ratioToFirst(runs, k, i);
                row->ratios[k] = q ? ratioText(*q) : "-";
            }
        }
        // The range row has no label, so it reads as a continuation of the figure above it.
        // Instruction rates get none.
        if (options.ranges && Lines[i].unit == Unit::KBytesPerSec) {
            Row* range = addRow(Kind::Text, "", "range");
            bool any = false;
            for (size_t k = 0; k < n; ++k) {
                range->values[k] = rangeText(*runs[k].record, i);
                any = any || !range->values[k].empty();
            }
            // The range row was the last one added, so this removes exactly that row; its pointer
            // must not be used after this point. A table without runs also comes through here.
            if (!any) rows.pop_back();  // precise runs alone
        }
    }
    {
        Row* cycles = addRow(Kind::Text, "DOSBox cycles");
        for (size_t k = 0; k < n; ++k) cycles->values[k] = cyclesText(*runs[k].record);
    }

    // Measured over all the rows once, so every block has the same label and unit columns.
    size_t labelWidth = 0, unitWidth = 0;
    for (const Row& r : rows) {
        labelWidth = std::max(labelWidth, displayWidth(r.label));
        unitWidth = std::max(unitWidth, displayWidth(r.unit));
    }
    // Per run: the width no cell can go below (a figure, a word), the width
    // it takes unwrapped, and its ratio column.
    std::vector<size_t> hard(n, 0), soft(n, 0), ratioWidth(n, 0);
    for (size_t k = 0; k < n; ++k) {
        for (size_t row = 0; row < rows.size(); ++row) {
            const Row& r = rows[row];
            const std::string& v = r.values[k];
            ratioWidth[k] = std::max(ratioWidth[k], displayWidth(r.ratios[k]));
            // A figure cannot be wrapped, so its least width and its wanted width are the same.
            if (r.kind == Kind::Text) {
                hard[k] = std::max(hard[k], displayWidth(v));
                soft[k] = std::max(soft[k], displayWidth(v));
            } else if (r.kind == Kind::Wrapped) {
                // The least width is set by the longest word, up to the limit for cutting; the
                // wanted width is that of the whole text, except that a title asks for at most
                // TitleWidth. A title of 40 cells thus asks for 22, while a record name of 30 asks
                // for all 30.
                hard[k] = std::max(hard[k], std::min(widestWord(v), NarrowestWrap));
                soft[k] = std::max(soft[k], row == titleRow ? std::min(displayWidth(v), TitleWidth) : displayWidth(v));
            }
        }
        soft[k] = std::max(soft[k], hard[k]);
    }
    const size_t fixed = labelWidth + 2 + unitWidth;
    // The cap slides a column between its two widths. With a least width of 7 and a wanted width
    // of 22, a cap of 0 gives 7, 12 gives 12 and 30 gives 22.
    auto columnWidth = [&](size_t k, size_t cap) { return std::max(hard[k], std::min(soft[k], cap)); };
    // The width of a printed line for runs a up to but not including b. It must add up the same
    // gaps and columns as the printing loop below, and it tests the run number, not the place in
    // the block: run 0 has no ratio column, but the first run of a later block does.
    auto blockWidth = [&](size_t a, size_t b, size_t cap) {
        size_t w = fixed;
        for (size_t k = a; k < b; ++k) w += 2 + columnWidth(k, cap) + (k > 0 ? 2 + ratioWidth[k] : 0);
        return w;
    };
    // The smallest cap that narrows no column, and so where the search for a cap starts.
    size_t widestSoft = 0;
    for (size_t w : soft) widestSoft = std::max(widestSoft, w);

    // Blocks of as many runs as fit at their narrowest, then as wide as the
    // width allows.
    struct Block {
        size_t first, end, cap;
    };
    std::vector<Block> blocks;
    // Without runs the loop below would make no block, and the labels would not be printed.
    if (options.wide || n == 0) {
        blocks.push_back({0, n, widestSoft});
    } else {
        // Takes runs while they fit at their least widths, then lowers one common cap from the
        // widest until the block fits. A block starts with one run whatever its width, so the loop
        // moves on; a single run too wide for the limit ends at cap 0 and runs over it.
        for (size_t a = 0; a < n;) {
            size_t b = a + 1;
            while (b < n && blockWidth(a, b + 1, 0) <= options.width) ++b;
            size_t cap = widestSoft;
            while (cap > 0 && blockWidth(a, b, cap) > options.width) --cap;
            blocks.push_back({a, b, cap});
            a = b;
        }
    }

    std::string out;
    for (const Block& block : blocks) {
        if (&block != &blocks.front()) out += '\n';
        std::vector<size_t> widths;
        for (size_t k = block.first; k < block.end; ++k) widths.push_back(columnWidth(k, block.cap));
        // Rules are drawn to the block's full width, while text lines may end sooner because their
        // trailing blanks are dropped.
        const size_t total = blockWidth(block.first, block.end, block.cap);
        for (const Row& r : rows) {
            if (r.kind == Kind::Rule) {
                out += rule(total) + "\n";
                continue;
            }
            if (r.kind == Kind::Blank) {
                out += "\n";
                continue;
            }
            // Each cell as its lines; the row takes as many as its tallest.
            std::vector<std::vector<std::string>> cells;
            size_t height = 1;
            for (size_t k = block.first; k < block.end; ++k) {
                const std::string& v = r.values[k];
                cells.push_back(r.kind == Kind::Wrapped ? wrap(v, widths[k - block.first])
                                                        : std::vector<std::string>{v});
                height = std::max(height, cells.back().size());
            }
            for (size_t h = 0; h < height; ++h) {
                // The label, the unit and the ratios stand on a row's first line only; further
                // lines hold just the rest of wrapped cells.
                std::string line = pad(h == 0 ? r.label : "", labelWidth, false) + "  " +
                                   pad(h == 0 ? r.unit : "", unitWidth, false);
                for (size_t k = block.first; k < block.end; ++k) {
                    const std::vector<std::string>& c = cells[k - block.first];
                    line += "  " + pad(h < c.size() ? c[h] : "", widths[k - block.first], true);
                    if (k > 0) line += "  " + pad(h == 0 ? r.ratios[k] : "", ratioWidth[k], true);
                }
                while (!line.empty() && line.back() == ' ') line.pop_back();
                out += line + "\n";
            }
        }
    }

    // What the marks mean, wrapped to the width.
    std::vector<std::string> notes;
    if (lowerBounds)
        notes.push_back("\u2265 a lower bound: the test (or every test of a composite) ended within one tick of "
                        "the BIOS clock (about 55 ms), so the true rate may be any higher and a ratio "
                        "with it is as uncertain.");
    if (options.ranges)
        notes.push_back("range: the rates the whole ticks behind a figure allow. A test's true time lies above "
                        "one tick less than its count and at most at its count; a composite's above its sum of "
                        "ticks less one tick for each of its tests. \u221E: no upper bound.");
    if (precise)
        notes.push_back("Timing precise: the run's figures are precise timings (marked '=' on the panel), "
                        "not counts of whole ticks: they have no range.");
    // Added without a condition, because the cycles row is in every table.
    notes.push_back("DOSBox cycles: the cycles=fixed setting at which DOSBox, one instruction a cycle, runs the "
                    "instruction pass as fast: the same pass, not the same machine.");
    // The notes keep at least 20 cells even if the table was asked to be narrower. The wide option
    // does not affect them: they still follow the width.
    const size_t noteWidth = std::max<size_t>(options.width, 20);
    for (const std::string& note : notes) {
        out += '\n';
        for (const std::string& l : wrap(note, noteWidth)) out += l + "\n";
    }
    return out;
}

namespace {

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: 5" disk becomes "5"" disk".
std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

}  // namespace

namespace {

// A bound to three decimals, without trailing zeros: 5200, 6066.667.
std::string boundText(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    // Three decimals are printed in every case, so the zeros removed are those after the point:
    // 5200.000 shrinks to "5200." and then loses the point, while the zeros of 5200 itself stay.
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// The counts that fit, blank-separated; "N-" when every count from N fits.
std::string countsText(const TickRange& t) {
    // Counts from 3 to 5 give "3 4 5", and counts from 1 without an upper end give "1-". Empty
    // means that no count fits.
    if (!t.fits) return "";
    if (!t.largest) return std::to_string(t.smallest) + "-";
    std::string s;
    for (uint64_t c = t.smallest; c <= *t.largest; ++c) s += (s.empty() ? "" : " ") + std::to_string(c);
    return s;
}

}  // namespace

// The header and the rows are built separately and must agree in order: the fixed columns, one
// figure per line, the timing and the cycles, then three tick columns per kBytes/Sec line. A
// column added to one has to be added at the same place in the other.
std::string formatCsv(const std::vector<Run>& runs) {
    std::vector<std::string> header = {"run",   "file",           "record",      "complete", "title",
                                       "date",  "start",          "stop",        "kolvex_version",
                                       "dos_version", "model",    "memory_kb",   "memory_text",
                                       "equipment", "verify",     "test_drive",  "test_path"};
    for (const LineInfo& line : Lines) header.push_back(std::string(line.name) + " (" + unitText(line.unit) + ")");
    header.push_back("timing");
    header.push_back("dosbox_cycles");
    for (const LineInfo& line : Lines) {
        // The row loop below skips the same lines; if the two tests differed, the tick columns
        // would slip under the wrong headings.
        if (line.unit != Unit::KBytesPerSec) continue;
        for (const char* what : {" ticks", " low", " high"}) header.push_back(std::string(line.name) + what);
    }
    std::string out;
    // Every line ends in CR LF, the last one included, and every cell passes through the quoting
    // here, so callers hand over plain text.
    auto emit = [&](const std::vector<std::string>& cells) {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i) out += ',';
            out += csvField(cells[i]);
        }
        out += "\r\n";
    };
    emit(header);
    for (size_t k = 0; k < runs.size(); ++k) {
        const Record& r = *runs[k].record;
        // A missing field becomes an empty cell, not the table's dash, so that number columns hold
        // only numbers.
        auto opt = [](const std::optional<std::string>& s) { return s ? *s : std::string(); };
        std::vector<std::string> row = {std::to_string(k + 1),
                                        runs[k].source->file,
                                        std::to_string(r.number),
                                        r.complete ? "yes" : "no",
                                        r.title,
                                        opt(r.date),
                                        opt(r.startTime),
                                        opt(r.stopTime),
                                        opt(r.programVersion),
                                        opt(r.dosVersion),
                                        opt(r.modelCode),
                                        r.memoryKB ? std::to_string(*r.memoryKB) : "",
                                        opt(r.memoryText),
                                        opt(r.equipment),
                                        opt(r.verify),
                                        r.testDrive ? std::string(1, *r.testDrive) : "",
                                        opt(r.testPath)};
        // Missing figures still take a cell, which keeps the later columns in place.
        for (const Figure& f : r.figures) row.push_back(f.present ? plainValue(f) : "");
        row.push_back(timingText(recordTiming(r)));
        std::optional<uint64_t> cycles = dosboxCycles(r);
        row.push_back(cycles ? std::to_string(*cycles) : "");
        for (size_t i = 0; i < Lines.size(); ++i) {
            if (Lines[i].unit != Unit::KBytesPerSec) continue;
            std::optional<TickRange> t = tickRange(r, i);
            // Three cells are added in every case. An empty high cell alone does not say whether
            // the range is unbounded or absent; the counts do, since an unbounded one ends in a
            // dash.
            row.push_back(t ? countsText(*t) : "");
            row.push_back(t && t->fits ? boundText(t->low) : "");
            row.push_back(t && t->high ? boundText(*t->high) : "");
        }
        emit(row);
    }
    return out;
}

namespace {

// Escapes quotes, backslashes and control characters; other bytes, UTF-8 sequences among them,
// pass through as they are.
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below; as unsigned they do not.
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

// Rows that are not panel rows are written as words or null; their constants must be tested before
// the number is printed, or a reader would take them for row numbers.
std::string jsonRow(int row) {
    if (row == TitleRow) return "\"title\"";
    if (row == EndRow) return "\"end\"";
    if (row == NoRow) return "null";
    return std::to_string(row);
}

}  // namespace

// Runs and damage come from separate arguments, so damage in a file that yielded no record is
// still listed. Text goes through jsonString and absent values are written as null.
std::string formatJson(const std::vector<Run>& runs, const std::vector<Source>& sources) {
    std::string o = "{\n  \"runs\": [";
    for (size_t k = 0; k < runs.size(); ++k) {
        const Record& r = *runs[k].record;
        // The comma is written before every entry but the first, so none is left hanging after the
        // last.
        o += k ? ",\n    {" : "\n    {";
        o += "\"run\": " + std::to_string(k + 1);
        o += ", \"file\": " + jsonString(runs[k].source->file);
        o += ", \"record\": " + std::to_string(r.number);
        o += ", \"offset\": " + std::to_string(r.offset);
        o += ", \"length\": " + std::to_string(r.length);
        // The choice is wrapped in a string because a literal and a plain char pointer cannot be
        // joined with +; the same holds for the other choices below.
        o += ", \"complete\": " + std::string(r.complete ? "true" : "false");
        o += ",\n     \"title\": " + jsonString(r.title);
        o += ", \"date\": " + jsonOpt(r.date);
        o += ", \"start\": " + jsonOpt(r.startTime);
        o += ", \"stop\": " + jsonOpt(r.stopTime);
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
        o += ",\n     \"reference\": " + std::string(runs[k].source->reference ? "true" : "false");
        o += ", \"timing\": " + jsonString(timingText(recordTiming(r)));
        std::optional<uint64_t> cycles = dosboxCycles(r);
        o += ", \"dosbox_cycles\": " + (cycles ? std::to_string(*cycles) : std::string("null"));
        o += ",\n     \"figures\": [";
        for (size_t i = 0; i < Lines.size(); ++i) {
            const Figure& f = r.figures[i];
            o += i ? ",\n       {" : "\n       {";
            o += "\"line\": " + std::to_string(Lines[i].number);
            o += ", \"label\": " + jsonString(Lines[i].name);
            o += ", \"unit\": " + jsonString(unitText(Lines[i].unit));
            o += ", \"composite\": " + std::string(Lines[i].composite ? "true" : "false");
            // Written without quotes as a JSON number: whole for kBytes/Sec, with three decimals
            // such as 0.012 for the instruction rate. The panel's spelling follows as a string.
            o += ", \"value\": " + (f.present ? plainValue(f) : std::string("null"));
            o += ", \"shown\": " + (f.present ? jsonString(f.shown) : std::string("null"));
            std::optional<double> q = ratioToFirst(runs, k, i);
            // Starts as null and is overwritten only when there is a ratio, so the first run's
            // figures have null here.
            char buf[32] = "null";
            if (q) std::snprintf(buf, sizeof buf, "%.4f", *q);
            o += ", \"ratio_to_first\": " + std::string(buf);
            // Tick-timed figures: the counts that fit (null when every count
            // from the numerator up does, [] when none does) and the range.
            if (std::optional<TickRange> t = tickRange(r, i)) {
                o += ", \"ticks\": ";
                if (!t->fits) {
                    o += "[]";
                } else if (!t->largest) {
                    o += "null";
                } else {
                    o += "[";
                    for (uint64_t c = t->smallest; c <= *t->largest; ++c)
                        o += (c == t->smallest ? "" : ", ") + std::to_string(c);
                    o += "]";
                }
                o += ", \"low\": " + (t->fits ? boundText(t->low) : std::string("null"));
                o += ", \"high\": " + (t->high ? boundText(*t->high) : std::string("null"));
            }
            o += "}";
        }
        o += "]}";
    }
    o += "\n  ],\n  \"damage\": [";
    // Runs across all sources, not per source, since their damage shares one array. It also picks
    // the ending: with no damage the array closes on the same line as [].
    bool first = true;
    for (const Source& s : sources) {
        for (const Damage& d : s.result.damage) {
            o += first ? "\n    {" : ",\n    {";
            first = false;
            o += "\"file\": " + jsonString(s.file);
            // Record 0 stands for bytes outside any record, so it is written as null and not as a
            // number.
            o += ", \"record\": " + (d.record ? std::to_string(d.record) : std::string("null"));
            o += ", \"row\": " + jsonRow(d.row);
            o += ", \"offset\": " + std::to_string(d.offset);
            o += ", \"message\": " + jsonString(d.what) + "}";
        }
    }
    o += first ? "]\n}\n" : "\n  ]\n}\n";
    return o;
}

namespace {

// Works on the input one character at a time, so the ampersands it writes are not escaped again.
// Quotes are replaced too, which lets the result stand inside a double-quoted attribute.
std::string xmlText(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// A round upper end for an axis: 1, 2 or 5 times a power of ten per step,
// five steps or so.
double niceStep(double max) {
    // Keeps zero and negative values away from the logarithm; an axis with nothing on it gets
    // steps of 1.
    if (max <= 0) return 1;
    double raw = max / 5;
    // The power of ten at or below the raw step. For a largest value of 730 the raw step is 146
    // and the power 100; 1 times 100 is too small, so the step becomes 200.
    double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}

// Coordinates to one decimal, with a final .0 dropped: 26 stays 26 and 13.5 keeps its half.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    std::string s = buf;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
}

// At most cells code points, the cut marked with an ellipsis, so that the
// legend stays inside the chart.
std::string shortened(const std::string& text, size_t cells) {
    if (displayWidth(text) <= cells) return text;
    size_t at = 0;
    // One cell is kept for the ellipsis, so a title of 97 cells cut to 96 keeps 95 code points.
    // The limit must be at least 1, since the subtraction is unsigned.
    for (size_t n = 0; at < text.size() && n < cells - 1; ++n) {
        ++at;
        while (at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at) + "\u2026";
}

// The legend and the bars both index this by run number modulo its size, so their colours agree;
// the ninth run takes the first colour again.
constexpr const char* Palette[] = {"#1f5fa8", "#d9822b", "#3a9a4a", "#b03a48", "#7a5aa6",
                                   "#2a9d9d", "#8c6d31", "#c2478f"};

}  // namespace

namespace {

// Where a value lies along an axis, 0 to 1: linear from 0 to top, or
// logarithmic from bottom to top.
struct Axis {
    // The bottom counts only on a logarithmic axis and the step only on a linear one. makeAxis
    // keeps the top above zero and, for a logarithmic axis, above the bottom, so the divisions
    // here have a nonzero divisor.
    bool log = false;
    double bottom = 0, top = 1, step = 1;
    double at(double v) const {
        if (!log) return v / top;
        // Zero has no logarithm, so it and anything at or below the bottom lie at the left end. On
        // an axis from 10 to 1000, the value 100 lies at 0.5.
        if (v <= bottom) return 0;
        return std::min(1.0, (std::log10(v) - std::log10(bottom)) / (std::log10(top) - std::log10(bottom)));
    }
    std::vector<double> gridValues() const {
        std::vector<double> values;
        if (log) {
            // The slight excess in the limit allows for rounding from repeated multiplication,
            // which could otherwise lose the grid line at the top; the half step in the linear
            // loop does the same for repeated addition.
            for (double v = bottom; v <= top * 1.0001; v *= 10) values.push_back(v);
        } else {
            for (double v = 0; v <= top + step / 2; v += step) values.push_back(v);
        }
        return values;
    }
};

Axis makeAxis(double smallest, double largest, bool log) {
    Axis a;
    a.log = log;
    if (log) {
        // With no positive figure there is nothing to take a logarithm of, so the axis is built
        // around 1 and runs from 1 to 10.
        if (smallest <= 0 || largest <= 0) smallest = largest = 1;
        // Both ends go outward to whole powers of ten: figures from 35 to 4200 give an axis from
        // 10 to 10000.
        a.bottom = std::pow(10.0, std::floor(std::log10(smallest)));
        a.top = std::pow(10.0, std::ceil(std::log10(largest)));
        // When all figures equal one power of ten, such as 100, both ends fall together; one more
        // decade keeps the scale from dividing by zero.
        if (a.top <= a.bottom) a.top = a.bottom * 10;
        return a;
    }
    a.step = niceStep(largest);
    // The top is a whole number of steps: 730 with steps of 200 gives 800. If the largest value is
    // zero, one step remains so that the axis has a length.
    a.top = std::max(a.step, std::ceil(largest / a.step) * a.step);
    return a;
}

std::string axisText(double v) {
    if (v >= 1) return grouped(static_cast<uint64_t>(std::llround(v)));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

// Draws from top to bottom with y as the running position. The body is collected apart from the
// svg element because the height is known only after the last panel. Each panel scales its own
// axis, since instruction rates and kBytes/Sec cannot share one.
std::string formatSvg(const std::vector<Run>& runs, const ChartOptions& options) {
    // The bars start at 300 and the axis ends at 900, which leaves 200 units to the right for the
    // figures written after the bars.
    constexpr double Width = 1100, LabelWidth = 290, ChartLeft = LabelWidth + 10, ChartWidth = 600;
    constexpr double BarHeight = 13, BarGap = 2, GroupGap = 12, Margin = 20, ArrowLength = 14;
    // With no runs, a count of 0 would make the group height negative; 1 keeps the empty chart's
    // layout valid.
    const size_t n = std::max<size_t>(runs.size(), 1);

    struct Panel {
        const char* heading;
        std::vector<size_t> lines;  // indices into Lines
    };
    // The order is fixed: the loop below fills these by the indices 0, 1 and 2.
    std::vector<Panel> panels = {
        {"Disk through DOS (kBytes/Sec)", {}}, {"Memory and video (kBytes/Sec)", {}}, {"Instruction rate (MIpS)", {}}};
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (Lines[i].unit != Unit::KBytesPerSec) panels[2].lines.push_back(i);
        else panels[Lines[i].row < 12 ? 0 : 1].lines.push_back(i);
    }

    std::string body;
    double y = Margin;
    body += "<text x=\"" + num(Margin) + "\" y=\"" + num(y + 16) +
            "\" font-size=\"18\" font-weight=\"bold\">Kolvex transfer rates and instruction rate" +
            std::string(options.log ? " (logarithmic axes)" : "") + "</text>\n";
    y += 34;
    // Legend: one swatch per run with its title.
    for (size_t k = 0; k < runs.size(); ++k) {
        const char* colour = Palette[k % std::size(Palette)];
        body += "<rect x=\"" + num(Margin) + "\" y=\"" + num(y) + "\" width=\"14\" height=\"14\" fill=\"" + colour +
                "\"/>\n";
        // Only the title is shortened. The label is put together as plain text and escaped once,
        // when it is written.
        std::string label = "#" + std::to_string(k + 1) + "  " + shortened(runs[k].record->title, 96) + "  (" +
                            runSource(runs[k]) + (runs[k].record->complete ? "" : ", damaged") + ", " +
                            timingText(recordTiming(*runs[k].record)) + ")";
        body += "<text x=\"" + num(Margin + 20) + "\" y=\"" + num(y + 12) + "\" font-size=\"13\">" +
                xmlText(label) + "</text>\n";
        y += 20;
    }
    body += "<text x=\"" + num(Margin) + "\" y=\"" + num(y + 12) +
            "\" font-size=\"12\" fill=\"#444\">Whisker: up to the highest rate the whole ticks behind a figure "
            "allow. Open arrow: no upper bound (ended within one tick).</text>\n";
    y += 28;

    for (const Panel& panel : panels) {
        // For smallest, 0 means that none has been found yet. Figures of zero are passed over
        // because a logarithmic axis cannot start there.
        double smallest = 0, largest = 0;
        for (size_t i : panel.lines)
            for (const Run& run : runs) {
                const Figure& f = run.record->figures[i];
                if (!f.present) continue;
                largest = std::max(largest, f.amount());
                if (f.amount() > 0 && (smallest == 0 || f.amount() < smallest)) smallest = f.amount();
                std::optional<TickRange> t = tickRange(*run.record, i);
                // A whisker can reach past every bar, so the upper ends count towards the axis;
                // otherwise a linear axis would draw them beyond its end.
                if (t && t->high) largest = std::max(largest, *t->high);
            }
        const Axis axis = makeAxis(smallest, largest, options.log);

        body += "<text x=\"" + num(Margin) + "\" y=\"" + num(y + 14) +
                "\" font-size=\"15\" font-weight=\"bold\">" + panel.heading + "</text>\n";
        y += 24;
        // The gaps lie between bars only: two runs give 2 times 15 less 2, or 28. The chart height
        // adds up the same group steps as the bar loop, so the grid lines reach down past the last
        // group.
        const double groupHeight = static_cast<double>(n) * (BarHeight + BarGap) - BarGap;
        const double chartHeight = static_cast<double>(panel.lines.size()) * (groupHeight + GroupGap);
        // Axis: grid lines and their figures above the bars.
        for (double v : axis.gridValues()) {
            double x = ChartLeft + axis.at(v) * ChartWidth;
            body += "<line x1=\"" + num(x) + "\" y1=\"" + num(y + 14) + "\" x2=\"" + num(x) + "\" y2=\"" +
                    num(y + 14 + chartHeight) + "\" stroke=\"#d0d0d0\" stroke-width=\"1\"/>\n";
            body += "<text x=\"" + num(x) + "\" y=\"" + num(y + 10) +
                    "\" font-size=\"11\" text-anchor=\"middle\" fill=\"#555\">" + axisText(v) + "</text>\n";
        }
        y += 14;
        // Kept for the base line, which is drawn after the bars so that it lies over their left
        // edges.
        const double barsTop = y;
        for (size_t i : panel.lines) {
            const LineInfo& line = Lines[i];
            body += "<text x=\"" + num(LabelWidth) + "\" y=\"" + num(y + groupHeight / 2 + 4) +
                    "\" font-size=\"12\" text-anchor=\"end\"" + (line.composite ? " font-weight=\"bold\"" : "") +
                    ">" + xmlText(line.name) + "</text>\n";
            for (size_t k = 0; k < runs.size(); ++k) {
                const Record& r = *runs[k].record;
                const Figure& f = r.figures[i];
                // The place follows from the run number alone, so a missing figure leaves its slot
                // and the other bars keep the same order in every group.
                double by = y + static_cast<double>(k) * (BarHeight + BarGap);
                if (!f.present) {
                    body += "<text x=\"" + num(ChartLeft + 4) + "\" y=\"" + num(by + BarHeight - 2) +
                            "\" font-size=\"11\" fill=\"#888\">no figure</text>\n";
                    continue;
                }
                const double w = axis.at(f.amount()) * ChartWidth;
                const double end = ChartLeft + w, mid = by + BarHeight / 2;
                body += "<rect x=\"" + num(ChartLeft) + "\" y=\"" + num(by) + "\" width=\"" + num(w) +
                        "\" height=\"" + num(BarHeight) + "\" fill=\"" + Palette[k % std::size(Palette)] + "\"/>\n";
                double textAt = end + 4;
                // A figure without a tick range, or one whose counts do not fit, gets a plain bar.
                // The range's low end is not drawn.
                if (std::optional<TickRange> t = tickRange(r, i); t && t->fits) {
                    if (t->high) {
                        double hx = ChartLeft + axis.at(*t->high) * ChartWidth;
                        body += "<path class=\"whisker\" d=\"M" + num(end) + " " + num(mid) + " H" + num(hx) +
                                " M" + num(hx) + " " + num(by + 2) + " V" + num(by + BarHeight - 2) +
                                "\" stroke=\"#222\" stroke-width=\"1.2\" fill=\"none\"/>\n";
                        // The figure's text moves past the whisker's end, but stays at least 4
                        // units clear of the bar when the whisker is very short.
                        textAt = std::max(textAt, hx + 4);
                    } else {
                        // The arrow has a fixed length and is not to scale, since there is no
                        // upper value to point to.
                        double tip = end + ArrowLength;
                        body += "<path class=\"open-arrow\" d=\"M" + num(end) + " " + num(mid) + " H" + num(tip) +
                                " M" + num(tip - 5) + " " + num(mid - 4) + " L" + num(tip) + " " + num(mid) + " L" +
                                num(tip - 5) + " " + num(mid + 4) +
                                "\" stroke=\"#222\" stroke-width=\"1.2\" fill=\"none\"/>\n";
                        textAt = tip + 4;
                    }
                }
                std::string text = figureText(r, i);
                if (f.unit == Unit::MIpS)
                    if (std::optional<uint64_t> c = dosboxCycles(r))
                        text += "  (DOSBox cycles \u2248 " + std::to_string(*c) + ")";
                body += "<text x=\"" + num(textAt) + "\" y=\"" + num(by + BarHeight - 2) + "\" font-size=\"11\">" +
                        xmlText(text) + "</text>\n";
            }
            y += groupHeight + GroupGap;
        }
        // Ends half a group gap above y, which the last group has already moved past its own gap.
        body += "<line x1=\"" + num(ChartLeft) + "\" y1=\"" + num(barsTop) + "\" x2=\"" + num(ChartLeft) +
                "\" y2=\"" + num(y - GroupGap / 2) + "\" stroke=\"#333\" stroke-width=\"1\"/>\n";
        y += 16;
    }
    y += Margin;

    // The final y is both the height and the viewBox's lower edge, so this must come after all
    // drawing. The white background goes before the body because SVG paints in document order.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(Width) + "\" height=\"" + num(y) +
           "\" viewBox=\"0 0 " + num(Width) + " " + num(y) +
           "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    out += body;
    out += "</svg>\n";
    return out;
}

}  // namespace report
