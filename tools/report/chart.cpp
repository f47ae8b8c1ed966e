#include "tools/report/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "tools/report/cp437.h"

namespace report {

namespace {

constexpr double Width = 1100, LabelWidth = 290, ChartLeft = LabelWidth + 10, ChartWidth = 600;
constexpr double BarHeight = 13, BarGap = 2, GroupGap = 12, Margin = 20, ArrowLength = 14;
constexpr double LegendSize = 13, ValueSize = 11;

// Each run is drawn apart by its colour and, from its ninth run on, a marker:
// the user's own runs in the full colours, the reference runs in the same
// colours paled (mixed 55% with white) and with their own count of colours
// and markers, so that the user's runs stand out. Eight colours by eight
// marks (none, then seven shapes) tell 64 runs of each kind apart.
constexpr const char* Palette[] = {"#1f5fa8", "#d9822b", "#3a9a4a", "#b03a48", "#7a5aa6",
                                   "#2a9d9d", "#8c6d31", "#c2478f"};
constexpr const char* PalePalette[] = {"#9ab7d8", "#eec7a0", "#a6d2ae", "#dba6ad", "#c3b5d7",
                                       "#9fd3d3", "#cbbda2", "#e4accd"};
static_assert(std::size(Palette) == std::size(PalePalette));
enum Marker { NoMarker, Circle, Square, TriangleUp, Diamond, TriangleDown, Plus, Cross, MarkerCount };
// Where a bar's marker stands: in the gap between the labels and the bars.
constexpr double MarkerX = (LabelWidth + ChartLeft) / 2;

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

// At most cells code points, the cut marked with an ellipsis, so that the
// legend stays inside the chart.
std::string shortened(const std::string& text, size_t cells) {
    if (displayWidth(text) <= cells) return text;
    size_t at = 0;
    for (size_t n = 0; at < text.size() && n + 1 < cells; ++n) {
        ++at;
        while (at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at) + "\u2026";
}

// How wide a text of the chart's font is drawn at size, a little over rather
// than under: digits and most letters near 0.64 of the size, points,
// commas and blanks half that (DejaVu Sans, Verdana).
double textWidth(const std::string& text, double size) {
    double em = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;  // the rest of a code point
        if (c == ',' || c == '.' || c == ':' || c == ' ' || c == '(' || c == ')') em += 0.4;
        else if (c >= 0x80 || (c >= 'A' && c <= 'Z') || c == 'm' || c == 'w') em += 0.86;
        else em += 0.66;
    }
    return em * size;
}

// How a run is drawn: its bars' colour, the colour of a figure inside them,
// and its marker.
struct RunStyle {
    const char* fill;
    const char* insideText;
    Marker marker;
};

// Each run's style by its place among the runs of its kind, own or reference.
std::vector<RunStyle> runStyles(const std::vector<Run>& runs) {
    std::vector<RunStyle> styles;
    size_t own = 0, references = 0;
    const size_t colours = std::size(Palette);
    for (const Run& run : runs) {
        const bool reference = run.source->reference;
        const size_t n = reference ? references++ : own++;
        styles.push_back({reference ? PalePalette[n % colours] : Palette[n % colours],
                          reference ? "#1a1a1a" : "#ffffff", static_cast<Marker>(n / colours % MarkerCount)});
    }
    return styles;
}

// A marker centred at (x, y), about 8 units across: white with a dark edge,
// to be seen on a bar's colour and on the white ground alike.
std::string drawMarker(Marker marker, double x, double y) {
    const std::string edge = "\" fill=\"#ffffff\" stroke=\"#222\" stroke-width=\"1.2\"/>\n";
    auto path = [&](const std::string& d) { return "<path class=\"marker\" d=\"" + d + edge; };
    auto at = [](double dx, double dy, double px, double py) { return num(px + dx) + " " + num(py + dy); };
    switch (marker) {
        case NoMarker:
        case MarkerCount: return "";
        case Circle:
            return "<circle class=\"marker\" cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"3.5" + edge;
        case Square:
            return "<rect class=\"marker\" x=\"" + num(x - 3.5) + "\" y=\"" + num(y - 3.5) +
                   "\" width=\"7\" height=\"7" + edge;
        case TriangleUp: return path("M" + at(0, -4.5, x, y) + " L" + at(4.5, 3.5, x, y) + " L" + at(-4.5, 3.5, x, y) + " Z");
        case Diamond:
            return path("M" + at(0, -4.5, x, y) + " L" + at(4.5, 0, x, y) + " L" + at(0, 4.5, x, y) + " L" +
                        at(-4.5, 0, x, y) + " Z");
        case TriangleDown:
            return path("M" + at(0, 4.5, x, y) + " L" + at(4.5, -3.5, x, y) + " L" + at(-4.5, -3.5, x, y) + " Z");
        case Plus:
            return path("M" + at(-1.5, -4.5, x, y) + " H" + num(x + 1.5) + " V" + num(y - 1.5) + " H" + num(x + 4.5) +
                        " V" + num(y + 1.5) + " H" + num(x + 1.5) + " V" + num(y + 4.5) + " H" + num(x - 1.5) + " V" +
                        num(y + 1.5) + " H" + num(x - 4.5) + " V" + num(y - 1.5) + " H" + num(x - 1.5) + " Z");
        case Cross:
            return path("M" + at(-4.5, -3, x, y) + " L" + at(-3, -4.5, x, y) + " L" + at(0, -1.5, x, y) + " L" +
                        at(3, -4.5, x, y) + " L" + at(4.5, -3, x, y) + " L" + at(1.5, 0, x, y) + " L" +
                        at(4.5, 3, x, y) + " L" + at(3, 4.5, x, y) + " L" + at(0, 1.5, x, y) + " L" +
                        at(-3, 4.5, x, y) + " L" + at(-4.5, 3, x, y) + " L" + at(-1.5, 0, x, y) + " Z");
    }
    return "";
}

// Where a value lies along an axis, 0 to 1: linear from 0 to top, or
// logarithmic from bottom to top.
struct Axis {
    bool log = false;
    double bottom = 0, top = 1, step = 1;
    double at(double v) const {
        if (!log) return v / top;
        if (v <= bottom) return 0;
        return std::min(1.0, (std::log10(v) - std::log10(bottom)) / (std::log10(top) - std::log10(bottom)));
    }
    std::vector<double> gridValues() const {
        std::vector<double> values;
        if (log) {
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
        if (smallest <= 0 || largest <= 0) smallest = largest = 1;
        a.bottom = std::pow(10.0, std::floor(std::log10(smallest)));
        a.top = std::pow(10.0, std::ceil(std::log10(largest)));
        if (a.top <= a.bottom) a.top = a.bottom * 10;
        return a;
    }
    a.step = niceStep(largest);
    a.top = std::max(a.step, std::ceil(largest / a.step) * a.step);
    return a;
}

std::string axisText(double v) {
    if (v >= 1) return grouped(static_cast<uint64_t>(std::llround(v)));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// A panel of the chart: its heading and its lines, indices into Lines.
struct Panel {
    const char* heading;
    std::vector<size_t> lines;
};

// Disk lines (those above the memory rows of the panel), memory and video
// lines, and the instruction rate.
std::vector<Panel> chartPanels() {
    std::vector<Panel> panels = {
        {"Disk through DOS (kBytes/Sec)", {}}, {"Memory and video (kBytes/Sec)", {}}, {"Instruction rate (MIpS)", {}}};
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (Lines[i].unit != Unit::KBytesPerSec) panels[2].lines.push_back(i);
        else panels[Lines[i].row < 12 ? 0 : 1].lines.push_back(i);
    }
    return panels;
}

// The chart's title, a swatch and a name for each run, and what the
// whiskers mean, from y down; y ends below them.
std::string drawLegend(const std::vector<Run>& runs, const std::vector<RunStyle>& styles, const ChartOptions& options,
                       double& y) {
    std::string body = "<text x=\"" + num(Margin) + "\" y=\"" + num(y + 16) +
                       "\" font-size=\"18\" font-weight=\"bold\">Kolvex transfer rates and instruction rate" +
                       std::string(options.log ? " (logarithmic axes)" : "") + "</text>\n";
    y += 34;
    for (size_t k = 0; k < runs.size(); ++k) {
        body += "<rect x=\"" + num(Margin) + "\" y=\"" + num(y) + "\" width=\"14\" height=\"14\" fill=\"" +
                styles[k].fill + "\"/>\n";
        body += drawMarker(styles[k].marker, Margin + 7, y + 7);
        // The title gives way to the source and timing where the line would
        // run past the chart's right edge.
        const std::string head = "#" + std::to_string(k + 1) + "  ";
        const std::string tail = "  (" + runSource(runs[k]) + (runs[k].record->complete ? "" : ", damaged") + ", " +
                                 timingText(recordTiming(*runs[k].record)) + ")";
        std::string title = shortened(runs[k].record->title, 96);
        const double room = Width - 2 * Margin - 20;
        while (!title.empty() && textWidth(head + title + tail, LegendSize) > room)
            title = shortened(title, displayWidth(title) - 1);
        std::string label = head + title + tail;
        body += "<text x=\"" + num(Margin + 20) + "\" y=\"" + num(y + 12) + "\" font-size=\"" + num(LegendSize) + "\">" +
                xmlText(label) + "</text>\n";
        y += 20;
    }
    for (const char* note : {"Whisker: up to the highest rate the whole ticks behind a figure allow for its timed "
                             "interval, which holds the test's start click as well as its transfer.",
                             "Open arrow: no upper bound (the interval ended within one tick)."}) {
        body += "<text x=\"" + num(Margin) + "\" y=\"" + num(y + 12) + "\" font-size=\"12\" fill=\"#444\">" + note +
                "</text>\n";
        y += 16;
    }
    y += 12;
    return body;
}

// The axis a panel's bars share: up to the largest figure or high end.
Axis panelAxis(const Panel& panel, const std::vector<Run>& runs, bool log) {
    double smallest = 0, largest = 0;
    for (size_t i : panel.lines)
        for (const Run& run : runs) {
            const Figure& f = run.record->figures[i];
            if (!f.present) continue;
            largest = std::max(largest, f.amount());
            if (f.amount() > 0 && (smallest == 0 || f.amount() < smallest)) smallest = f.amount();
            std::optional<TickRange> t = tickRange(*run.record, i);
            if (t && t->high) largest = std::max(largest, *t->high);
        }
    return makeAxis(smallest, largest, log);
}

// Where a bar's figure stands: inside the bar's end when it fits there,
// else just past the end on a white ground that the whisker runs under, or
// past a whisker too short to leave it room, or past the open arrow.
struct ValuePlace {
    double x;
    bool inside;
};

ValuePlace placeValue(double end, double barWidth, double whiskerEnd, double arrowTip, double width) {
    if (width + 8 <= barWidth) return {end - 4, true};
    if (arrowTip > end) return {arrowTip + 4, false};
    if (whiskerEnd > end && whiskerEnd - end < width + 8) return {whiskerEnd + 4, false};
    return {end + 4, false};
}

// Run k's bar of line i at by, with its whisker or arrow and its figure.
std::string drawBar(const Record& r, const RunStyle& style, size_t i, const Axis& axis, double by) {
    const Figure& f = r.figures[i];
    const std::string marker = drawMarker(style.marker, MarkerX, by + BarHeight / 2);
    if (!f.present)
        return marker + "<text x=\"" + num(ChartLeft + 4) + "\" y=\"" + num(by + BarHeight - 2) +
               "\" font-size=\"11\" fill=\"#888\">no figure</text>\n";
    const double w = axis.at(f.amount()) * ChartWidth;
    const double end = ChartLeft + w, mid = by + BarHeight / 2;
    std::string body = "<rect x=\"" + num(ChartLeft) + "\" y=\"" + num(by) + "\" width=\"" + num(w) + "\" height=\"" +
                       num(BarHeight) + "\" fill=\"" + style.fill + "\"/>\n" + marker;
    double whiskerEnd = end, arrowTip = end;
    if (std::optional<TickRange> t = tickRange(r, i); t && t->fits) {
        if (t->high) {
            whiskerEnd = ChartLeft + axis.at(*t->high) * ChartWidth;
            body += "<path class=\"whisker\" d=\"M" + num(end) + " " + num(mid) + " H" + num(whiskerEnd) + " M" +
                    num(whiskerEnd) + " " + num(by + 2) + " V" + num(by + BarHeight - 2) +
                    "\" stroke=\"#222\" stroke-width=\"1.2\" fill=\"none\"/>\n";
        } else {
            arrowTip = end + ArrowLength;
            body += "<path class=\"open-arrow\" d=\"M" + num(end) + " " + num(mid) + " H" + num(arrowTip) + " M" +
                    num(arrowTip - 5) + " " + num(mid - 4) + " L" + num(arrowTip) + " " + num(mid) + " L" +
                    num(arrowTip - 5) + " " + num(mid + 4) + "\" stroke=\"#222\" stroke-width=\"1.2\" fill=\"none\"/>\n";
        }
    }
    std::string text = figureText(r, i);
    if (f.unit == Unit::MIpS)
        if (std::optional<uint64_t> c = dosboxCycles(r)) text += "  (DOSBox cycles \u2248 " + std::to_string(*c) + ")";
    const double textW = textWidth(text, ValueSize);
    const ValuePlace at = placeValue(end, w, whiskerEnd, arrowTip, textW);
    if (!at.inside)
        body += "<rect x=\"" + num(at.x - 2) + "\" y=\"" + num(by + 1) + "\" width=\"" + num(textW + 3) +
                "\" height=\"" + num(BarHeight - 2) + "\" fill=\"#ffffff\"/>\n";
    body += "<text class=\"value\" x=\"" + num(at.x) + "\" y=\"" + num(by + BarHeight - 2) + "\" font-size=\"" +
            num(ValueSize) + "\"" + (at.inside ? std::string(" text-anchor=\"end\" fill=\"") + style.insideText + "\"" : std::string()) + ">" + xmlText(text) +
            "</text>\n";
    return body;
}

// A panel from y down: its heading, grid, and a group of bars per line; y
// ends below it.
std::string drawPanel(const Panel& panel, const std::vector<Run>& runs, const std::vector<RunStyle>& styles,
                      const ChartOptions& options, double& y) {
    const Axis axis = panelAxis(panel, runs, options.log);
    const size_t n = std::max<size_t>(runs.size(), 1);
    std::string body = "<text x=\"" + num(Margin) + "\" y=\"" + num(y + 14) +
                       "\" font-size=\"15\" font-weight=\"bold\">" + panel.heading + "</text>\n";
    y += 24;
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
    const double barsTop = y;
    for (size_t i : panel.lines) {
        const LineInfo& line = Lines[i];
        body += "<text x=\"" + num(LabelWidth) + "\" y=\"" + num(y + groupHeight / 2 + 4) +
                "\" font-size=\"12\" text-anchor=\"end\"" + (line.composite ? " font-weight=\"bold\"" : "") + ">" +
                xmlText(line.name) + "</text>\n";
        for (size_t k = 0; k < runs.size(); ++k)
            body += drawBar(*runs[k].record, styles[k], i, axis, y + static_cast<double>(k) * (BarHeight + BarGap));
        y += groupHeight + GroupGap;
    }
    body += "<line x1=\"" + num(ChartLeft) + "\" y1=\"" + num(barsTop) + "\" x2=\"" + num(ChartLeft) + "\" y2=\"" +
            num(y - GroupGap / 2) + "\" stroke=\"#333\" stroke-width=\"1\"/>\n";
    y += 16;
    return body;
}

}  // namespace

std::string formatSvg(const std::vector<Run>& runs, const ChartOptions& options) {
    double y = Margin;
    const std::vector<RunStyle> styles = runStyles(runs);
    std::string body = drawLegend(runs, styles, options, y);
    for (const Panel& panel : chartPanels()) body += drawPanel(panel, runs, styles, options, y);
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
