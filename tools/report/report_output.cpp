#include "tools/report/report_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "tools/report/cp437.h"

namespace report {

std::vector<Run> collectRuns(const std::vector<Source>& sources) {
    std::vector<Run> runs;
    for (const Source& s : sources)
        for (const Record& r : s.result.records) runs.push_back({&s, &r});
    return runs;
}

std::optional<double> ratioToFirst(const std::vector<Run>& runs, size_t run, size_t line) {
    if (run == 0 || run >= runs.size()) return std::nullopt;
    const Figure& first = runs[0].record->figures[line];
    const Figure& f = runs[run].record->figures[line];
    if (!first.present || !f.present || first.value == 0) return std::nullopt;
    return f.amount() / first.amount();
}

namespace {

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string runSource(const Run& run) {
    return baseName(run.source->file) + " #" + std::to_string(run.record->number);
}

std::string ratioText(double r) {
    char buf[32];
    // Two decimals, or two significant digits for a ratio below 0.1, which
    // would otherwise read as 0.00.
    std::snprintf(buf, sizeof buf, r >= 100 ? "%.0f" : r >= 0.1 || r == 0 ? "%.2f" : "%.2g", r);
    return buf;
}

std::string mipsText(uint64_t thousandths) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu.%03llu", static_cast<unsigned long long>(thousandths / 1000),
                  static_cast<unsigned long long>(thousandths % 1000));
    return buf;
}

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

// Gaps between the groups of the panel: disk algorithm, disk buffered,
// memory and video, the bus and the instruction rate.
bool groupStartsAt(size_t i) { return i == 3 || i == 6 || i == 12; }

}  // namespace

std::string formatTable(const std::vector<Run>& runs) {
    constexpr size_t TitleWidth = 22;
    struct Column {
        std::vector<std::string> cells;
    };
    // Rows: header (number), title lines, then the fields, then the figures.
    std::vector<std::vector<std::string>> titles;
    size_t titleLines = 1;
    for (const Run& run : runs) {
        titles.push_back(wrap(run.record->title, TitleWidth));
        titleLines = std::max(titleLines, titles.back().size());
    }

    struct FieldRow {
        const char* name;
        std::function<std::string(const Record&)> get;
    };
    auto opt = [](const std::optional<std::string>& s) { return s ? *s : std::string("-"); };
    const std::vector<FieldRow> fields = {
        {"Record", nullptr},
        {"Date", [&](const Record& r) { return opt(r.date); }},
        {"Start", [&](const Record& r) { return opt(r.startTime); }},
        {"Stop", [&](const Record& r) { return opt(r.stopTime); }},
        {"Kolvex version", [&](const Record& r) { return opt(r.programVersion); }},
        {"DOS version", [&](const Record& r) { return opt(r.dosVersion); }},
        {"Model code", [&](const Record& r) { return opt(r.modelCode); }},
        {"Memory",
         [&](const Record& r) {
             return r.memoryKB ? std::to_string(*r.memoryKB) + " kB" : opt(r.memoryText);
         }},
        {"Equipment", [&](const Record& r) { return opt(r.equipment); }},
        {"Test drive", [&](const Record& r) { return r.testDrive ? std::string(1, *r.testDrive) + ":" : "-"; }},
    };

    // The text of every cell, column by column.
    std::vector<std::string> labels;
    std::vector<std::string> units;
    std::vector<bool> isRule;
    auto addRow = [&](std::string label, std::string unit, bool ruleRow = false) {
        labels.push_back(std::move(label));
        units.push_back(std::move(unit));
        isRule.push_back(ruleRow);
    };
    for (size_t i = 0; i < 1 + titleLines; ++i) addRow("", "");
    addRow("", "", true);
    for (const FieldRow& f : fields) addRow(f.name, "");
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (i == 0 || groupStartsAt(i)) addRow("", "", i == 0);
        addRow(Lines[i].name, unitText(Lines[i].unit));
    }
    const size_t rowCount = labels.size();

    std::vector<Column> columns;
    for (size_t k = 0; k < runs.size(); ++k) {
        const Record& r = *runs[k].record;
        Column values, ratios;
        values.cells.assign(rowCount, "");
        ratios.cells.assign(rowCount, "");
        size_t at = 0;
        values.cells[at] = "#" + std::to_string(k + 1) + (r.complete ? "" : " (damaged)");
        if (k > 0) ratios.cells[at] = "vs #1";
        ++at;
        for (size_t i = 0; i < titleLines; ++i, ++at)
            if (i < titles[k].size()) values.cells[at] = titles[k][i];
        ++at;  // rule
        for (const FieldRow& f : fields) values.cells[at++] = f.get ? f.get(r) : runSource(runs[k]);
        for (size_t i = 0; i < Lines.size(); ++i) {
            if (i == 0 || groupStartsAt(i)) ++at;
            const Figure& fig = r.figures[i];
            values.cells[at] = fig.present ? fig.shown : "-";
            if (k > 0) {
                std::optional<double> q = ratioToFirst(runs, k, i);
                ratios.cells[at] = q ? ratioText(*q) : "-";
            }
            ++at;
        }
        columns.push_back(std::move(values));
        if (k > 0) columns.push_back(std::move(ratios));
    }

    size_t labelWidth = 0, unitWidth = 0;
    for (size_t i = 0; i < rowCount; ++i) {
        labelWidth = std::max(labelWidth, displayWidth(labels[i]));
        unitWidth = std::max(unitWidth, displayWidth(units[i]));
    }
    std::vector<size_t> widths;
    for (const Column& c : columns) {
        size_t w = 0;
        for (const std::string& s : c.cells) w = std::max(w, displayWidth(s));
        widths.push_back(w);
    }
    size_t total = labelWidth + 2 + unitWidth;
    for (size_t w : widths) total += 2 + w;

    std::string out;
    for (size_t i = 0; i < rowCount; ++i) {
        if (isRule[i]) {
            out += rule(total);
            out += '\n';
            continue;
        }
        std::string line = pad(labels[i], labelWidth, false) + "  " + pad(units[i], unitWidth, false);
        for (size_t c = 0; c < columns.size(); ++c) line += "  " + pad(columns[c].cells[i], widths[c], true);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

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

}  // namespace

std::string formatCsv(const std::vector<Run>& runs) {
    std::vector<std::string> header = {"run",   "file",           "record",      "complete", "title",
                                       "date",  "start",          "stop",        "kolvex_version",
                                       "dos_version", "model",    "memory_kb",   "memory_text",
                                       "equipment", "verify",     "test_drive",  "test_path"};
    for (const LineInfo& line : Lines) header.push_back(std::string(line.name) + " (" + unitText(line.unit) + ")");
    std::string out;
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
        for (const Figure& f : r.figures) row.push_back(f.present ? plainValue(f) : "");
        emit(row);
    }
    return out;
}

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

}  // namespace

std::string formatJson(const std::vector<Run>& runs, const std::vector<Source>& sources) {
    std::string o = "{\n  \"runs\": [";
    for (size_t k = 0; k < runs.size(); ++k) {
        const Record& r = *runs[k].record;
        o += k ? ",\n    {" : "\n    {";
        o += "\"run\": " + std::to_string(k + 1);
        o += ", \"file\": " + jsonString(runs[k].source->file);
        o += ", \"record\": " + std::to_string(r.number);
        o += ", \"offset\": " + std::to_string(r.offset);
        o += ", \"length\": " + std::to_string(r.length);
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
        o += ",\n     \"figures\": [";
        for (size_t i = 0; i < Lines.size(); ++i) {
            const Figure& f = r.figures[i];
            o += i ? ",\n       {" : "\n       {";
            o += "\"line\": " + std::to_string(Lines[i].number);
            o += ", \"label\": " + jsonString(Lines[i].name);
            o += ", \"unit\": " + jsonString(unitText(Lines[i].unit));
            o += ", \"composite\": " + std::string(Lines[i].composite ? "true" : "false");
            o += ", \"value\": " + (f.present ? plainValue(f) : std::string("null"));
            o += ", \"shown\": " + (f.present ? jsonString(f.shown) : std::string("null"));
            std::optional<double> q = ratioToFirst(runs, k, i);
            char buf[32] = "null";
            if (q) std::snprintf(buf, sizeof buf, "%.4f", *q);
            o += ", \"ratio_to_first\": " + std::string(buf) + "}";
        }
        o += "]}";
    }
    o += "\n  ],\n  \"damage\": [";
    bool first = true;
    for (const Source& s : sources) {
        for (const Damage& d : s.result.damage) {
            o += first ? "\n    {" : ",\n    {";
            first = false;
            o += "\"file\": " + jsonString(s.file);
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
    if (max <= 0) return 1;
    double raw = max / 5;
    double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    std::string s = buf;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
}

std::string grouped(uint64_t v) {
    std::string d = std::to_string(v);
    std::string out;
    for (size_t i = 0; i < d.size(); ++i) {
        if (i && (d.size() - i) % 3 == 0) out += ',';
        out += d[i];
    }
    return out;
}

// At most cells code points, the cut marked with an ellipsis, so that the
// legend stays inside the chart.
std::string shortened(const std::string& text, size_t cells) {
    if (displayWidth(text) <= cells) return text;
    size_t at = 0;
    for (size_t n = 0; at < text.size() && n < cells - 1; ++n) {
        ++at;
        while (at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at) + "\u2026";
}

constexpr const char* Palette[] = {"#1f5fa8", "#d9822b", "#3a9a4a", "#b03a48", "#7a5aa6",
                                   "#2a9d9d", "#8c6d31", "#c2478f"};

}  // namespace

std::string formatSvg(const std::vector<Run>& runs) {
    constexpr double Width = 1000, LabelWidth = 290, ChartLeft = LabelWidth + 10, ChartWidth = 600;
    constexpr double BarHeight = 13, BarGap = 2, GroupGap = 12, Margin = 20;
    const size_t n = std::max<size_t>(runs.size(), 1);

    struct Panel {
        const char* heading;
        std::vector<size_t> lines;  // indices into Lines
    };
    std::vector<Panel> panels = {{"Disk through DOS", {}}, {"Memory and video", {}}};
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (Lines[i].unit != Unit::KBytesPerSec) continue;
        panels[Lines[i].row < 12 ? 0 : 1].lines.push_back(i);
    }

    std::string body;
    double y = Margin;
    body += "<text x=\"" + num(Margin) + "\" y=\"" + num(y + 16) +
            "\" font-size=\"18\" font-weight=\"bold\">Kolvex transfer rates (kBytes/Sec)</text>\n";
    y += 34;
    // Legend: one swatch per run with its title.
    for (size_t k = 0; k < runs.size(); ++k) {
        const char* colour = Palette[k % std::size(Palette)];
        body += "<rect x=\"" + num(Margin) + "\" y=\"" + num(y) + "\" width=\"14\" height=\"14\" fill=\"" + colour +
                "\"/>\n";
        std::string label = "#" + std::to_string(k + 1) + "  " + shortened(runs[k].record->title, 96) + "  (" +
                            runSource(runs[k]) + (runs[k].record->complete ? "" : ", damaged") + ")";
        body += "<text x=\"" + num(Margin + 20) + "\" y=\"" + num(y + 12) + "\" font-size=\"13\">" +
                xmlText(label) + "</text>\n";
        y += 20;
    }
    y += 10;

    for (const Panel& panel : panels) {
        double max = 0;
        for (size_t i : panel.lines)
            for (const Run& run : runs)
                if (run.record->figures[i].present) max = std::max(max, run.record->figures[i].amount());
        double step = niceStep(max);
        double top = std::max(step, std::ceil(max / step) * step);

        body += "<text x=\"" + num(Margin) + "\" y=\"" + num(y + 14) +
                "\" font-size=\"15\" font-weight=\"bold\">" + panel.heading + "</text>\n";
        y += 24;
        const double groupHeight = static_cast<double>(n) * (BarHeight + BarGap) - BarGap;
        const double chartHeight = static_cast<double>(panel.lines.size()) * (groupHeight + GroupGap);
        // Axis: grid lines and their figures above the bars.
        for (double v = 0; v <= top + step / 2; v += step) {
            double x = ChartLeft + v / top * ChartWidth;
            body += "<line x1=\"" + num(x) + "\" y1=\"" + num(y + 14) + "\" x2=\"" + num(x) + "\" y2=\"" +
                    num(y + 14 + chartHeight) + "\" stroke=\"#d0d0d0\" stroke-width=\"1\"/>\n";
            body += "<text x=\"" + num(x) + "\" y=\"" + num(y + 10) +
                    "\" font-size=\"11\" text-anchor=\"middle\" fill=\"#555\">" +
                    grouped(static_cast<uint64_t>(v)) + "</text>\n";
        }
        y += 14;
        const double barsTop = y;
        for (size_t i : panel.lines) {
            const LineInfo& line = Lines[i];
            body += "<text x=\"" + num(LabelWidth) + "\" y=\"" + num(y + groupHeight / 2 + 4) +
                    "\" font-size=\"12\" text-anchor=\"end\"" + (line.composite ? " font-weight=\"bold\"" : "") +
                    ">" + xmlText(line.name) + "</text>\n";
            for (size_t k = 0; k < runs.size(); ++k) {
                const Figure& f = runs[k].record->figures[i];
                double by = y + static_cast<double>(k) * (BarHeight + BarGap);
                if (!f.present) {
                    body += "<text x=\"" + num(ChartLeft + 4) + "\" y=\"" + num(by + BarHeight - 2) +
                            "\" font-size=\"11\" fill=\"#888\">no figure</text>\n";
                    continue;
                }
                double w = f.amount() / top * ChartWidth;
                body += "<rect x=\"" + num(ChartLeft) + "\" y=\"" + num(by) + "\" width=\"" + num(w) +
                        "\" height=\"" + num(BarHeight) + "\" fill=\"" + Palette[k % std::size(Palette)] + "\"/>\n";
                body += "<text x=\"" + num(ChartLeft + w + 4) + "\" y=\"" + num(by + BarHeight - 2) +
                        "\" font-size=\"11\">" + xmlText(f.shown) + "</text>\n";
            }
            y += groupHeight + GroupGap;
        }
        body += "<line x1=\"" + num(ChartLeft) + "\" y1=\"" + num(barsTop) + "\" x2=\"" + num(ChartLeft) +
                "\" y2=\"" + num(y - GroupGap / 2) + "\" stroke=\"#333\" stroke-width=\"1\"/>\n";
        y += 16;
    }
    y += Margin;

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
