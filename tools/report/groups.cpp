/*
 * Turns the list of runs into columns and works out what a group shows: its median, extremes,
 * spread, label and note. groupRuns collects the runs of each title and timing, then places the
 * columns and fills in each group's lines and differences. Groups and columns hold indices, not
 * runs, so a Grouping must be used with the same runs in the same order as it was made from.
 * Medians are kept doubled, as whole numbers, and halved only when shown or turned into a ratio.
 */
#include "tools/report/groups.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace report {

namespace {

// A figure of a run in a group line: its value, and whether it is a lower
// bound.
struct Member {
    uint64_t value;
    bool bound;
    bool operator<(const Member& o) const { return value != o.value ? value < o.value : bound < o.bound; }
};

// A figure without a tick range counts as exact here.
bool isLowerBound(const Record& r, size_t line) {
    std::optional<TickRange> t = tickRange(r, line);
    return t && t->lowerBound();
}

// Line i over the group's runs: the figures sorted, a lower bound after a
// figure of the same value that is none, so that the extremes and middles
// taken from them are bounds whenever one of that value is.
GroupLine groupLine(const std::vector<Run>& runs, const std::vector<size_t>& members, size_t i) {
    GroupLine line;
    line.unit = Lines[i].unit;
    std::vector<Member> figures;
    for (size_t k : members) {
        const Figure& f = runs[k].record->figures[i];
        if (f.present) figures.push_back({f.value, isLowerBound(*runs[k].record, i)});
    }
    // Set before the early return, so a line without figures has a count of 0. The other fields
    // are then plain zeros, and count is what tells them from real figures.
    line.count = figures.size();
    if (figures.empty()) return line;
    std::sort(figures.begin(), figures.end());
    const size_t n = figures.size();
    // The upper and lower middle of the sorted figures: of four they are at 2 and 1, of five both
    // at 2.
    const Member& upper = figures[n / 2];
    const Member& lower = figures[(n - 1) / 2];  // the same one for an odd count
    // The sum is kept unhalved so that nothing is rounded: 1516 and 1517 give 3033, which is
    // 1516.5.
    line.medianTwice = lower.value + upper.value;
    line.medianBound = lower.bound || upper.bound;
    line.lowest = figures.front().value;
    line.lowestBound = figures.front().bound;
    line.highest = figures.back().value;
    line.highestBound = figures.back().bound;
    return line;
}

// The machine facts a group's runs are compared in, as a run's texts.
struct Fact {
    const char* name;
    const char* key;
    std::optional<std::string> (*of)(const Record&);
};

// The order here is the order in which a group's differences are listed and its note is worded.
const Fact Facts[] = {
    {"DOS version", "dos_version", [](const Record& r) { return r.dosVersion; }},
    {"model code", "model", [](const Record& r) { return r.modelCode; }},
    {"memory", "memory",
     [](const Record& r) -> std::optional<std::string> {
         // The number comes first and the recorded text only stands in for it. Values are compared
         // as these texts, so two runs differ when their wording does.
         if (r.memoryKB) return std::to_string(*r.memoryKB) + " kB";
         return r.memoryText;
     }},
    {"test drive", "test_drive",
     [](const Record& r) -> std::optional<std::string> {
         if (!r.testDrive) return std::nullopt;
         return std::string(1, *r.testDrive) + ":";
     }},
};

std::vector<FactDifference> differences(const std::vector<Run>& runs, const std::vector<size_t>& members) {
    std::vector<FactDifference> found;
    for (const Fact& fact : Facts) {
        FactDifference d{fact.name, fact.key, {}};
        for (size_t k : members)
            if (std::optional<std::string> v = fact.of(*runs[k].record);
                v && std::find(d.values.begin(), d.values.end(), *v) == d.values.end())
                d.values.push_back(*v);
        // One value is no difference: runs with 6.22, nothing and 6.22 agree, since a missing fact
        // adds no value.
        if (d.values.size() > 1) found.push_back(std::move(d));
    }
    return found;
}

// Digits of a figure in its units (kBytes/Sec, thousandths of MIpS) with a
// half after them: "1,516" and ".5", ".150" and "5".
std::string withHalf(uint64_t value, bool half, Unit unit, bool separated) {
    // A stand-alone figure, made so that medians go through the same formatting as recorded
    // figures. The half is then appended as text: kBytes/Sec are whole and need the point, while
    // MIpS already have three decimals, so 4150 with a half is "4.150" and "5".
    Figure f;
    f.unit = unit;
    f.value = value;
    std::string digits = separated ? figureDigits(f) : plainValue(f);
    if (!half) return digits;
    return digits + (unit == Unit::MIpS ? "5" : ".5");
}

std::string boundMark(bool bound) { return bound ? "\u2265" : ""; }

std::string figureOf(uint64_t value, bool bound, const GroupLine& line) {
    if (line.count == 0) return "-";
    return boundMark(bound) + withHalf(value, false, line.unit, true);
}

}  // namespace

double GroupLine::median() const {
    const double m = static_cast<double>(medianTwice);
    // The 2000 undoes both the doubling and the thousandths: 8301 gives 4.1505 MIpS.
    return unit == Unit::MIpS ? m / 2000.0 : m / 2.0;
}

std::optional<double> GroupLine::spread() const {
    if (count == 0 || medianTwice == 0 || highestBound) return std::nullopt;
    // 200 and not 100, because the divisor is twice the median: 1000 to 1400 with a doubled median
    // of 2400 gives 33.3. The unit cancels out, so MIpS need no case of their own.
    return 200.0 * static_cast<double>(highest - lowest) / static_cast<double>(medianTwice);
}

Grouping ungrouped(const std::vector<Run>& runs) {
    Grouping g;
    for (size_t k = 0; k < runs.size(); ++k) g.columns.push_back({std::nullopt, k});
    return g;
}

// Two passes are needed, because whether a run stands alone is known only once all runs have been
// seen. For titles A, B, A of one timing the columns are the group of both A runs, then B.
Grouping groupRuns(const std::vector<Run>& runs) {
    // The runs of each title and timing, in the order first met.
    std::vector<Group> found;
    std::vector<std::optional<size_t>> groupOf(runs.size());
    for (size_t k = 0; k < runs.size(); ++k) {
        const Record& r = *runs[k].record;
        const Timing timing = recordTiming(r);
        if (runs[k].source->reference || (timing != Timing::Ticks && timing != Timing::Precise)) continue;
        auto same = std::find_if(found.begin(), found.end(),
                                 [&](const Group& g) { return g.title == r.title && g.timing == timing; });
        // Takes the iterator that insert returns, since growing the vector may invalidate the
        // older ones. For the same reason groupOf stores an index.
        if (same == found.end()) same = found.insert(found.end(), Group{r.title, timing, {}, {}, {}});
        same->runs.push_back(k);
        groupOf[k] = static_cast<size_t>(same - found.begin());
    }
    Grouping grouping;
    // Maps an index in found to one in grouping.groups. The two differ once a title met by a
    // single run is passed over.
    std::vector<std::optional<size_t>> kept(found.size());
    for (size_t k = 0; k < runs.size(); ++k) {
        const std::optional<size_t> g = groupOf[k];
        // This test has to come before found[*g] is read below, because a placed group has been
        // moved out of found.
        if (g && kept[*g]) continue;  // a later run of a group already placed
        if (!g || found[*g].runs.size() < 2) {
            grouping.columns.push_back({std::nullopt, k});
            continue;
        }
        Group& group = found[*g];
        for (size_t i = 0; i < Lines.size(); ++i) group.lines[i] = groupLine(runs, group.runs, i);
        group.differences = differences(runs, group.runs);
        kept[*g] = grouping.groups.size();
        grouping.columns.push_back({grouping.groups.size(), k});
        grouping.groups.push_back(std::move(group));
    }
    return grouping;
}

std::string groupLabel(const Group& g) {
    return g.title + (g.title.empty() ? "(" : " (") + timingText(g.timing) + ", " + std::to_string(g.runs.size()) +
           " runs)";
}

std::string groupRecords(const Group& g, const std::vector<Run>& runs) {
    std::string text;
    const Source* source = nullptr;
    for (size_t k : g.runs) {
        const Run& run = runs[k];
        // Compares the sources themselves, not their names, so two files shown under one name are
        // still listed apart. The file is named again whenever the source changes from one run to
        // the next.
        if (run.source != source) {
            text += (source ? "; " : "") + run.sourceName + " ";
            source = run.source;
        } else {
            text += ", ";
        }
        text += "#" + std::to_string(run.record->number);
    }
    return text;
}

std::string groupNote(const Group& g) {
    std::string note;
    for (size_t d = 0; d < g.differences.size(); ++d) {
        const FactDifference& f = g.differences[d];
        // The first fact takes the opening words even when it is also the last; three facts read
        // "a, b and c".
        note += d == 0 ? "its runs differ in " : d + 1 == g.differences.size() ? " and " : ", ";
        note += std::string(f.name) + " (";
        for (size_t v = 0; v < f.values.size(); ++v) note += (v ? ", " : "") + f.values[v];
        note += ")";
    }
    return note;
}

std::string medianText(const GroupLine& line) {
    if (line.count == 0) return "-";
    return boundMark(line.medianBound) + withHalf(line.medianTwice / 2, line.medianTwice % 2, line.unit, true);
}

std::string lowestText(const GroupLine& line) { return figureOf(line.lowest, line.lowestBound, line); }
std::string highestText(const GroupLine& line) { return figureOf(line.highest, line.highestBound, line); }

std::string spreadText(const GroupLine& line) {
    const std::optional<double> s = line.spread();
    if (!s) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f%%", *s);
    return buf;
}

std::string medianValue(const GroupLine& line) {
    // Does not look at count: a line without figures gives the text of a zero median, so a caller
    // wanting a blank has to test count first.
    return withHalf(line.medianTwice / 2, line.medianTwice % 2, line.unit, false);
}

std::optional<uint64_t> groupDosboxCycles(const Group& g) {
    // Relies on Lines holding a MIpS line, as the result is used as an index without a check.
    auto rate = std::find_if(Lines.begin(), Lines.end(), [](const LineInfo& l) { return l.unit == Unit::MIpS; });
    const GroupLine& ips = g.lines[static_cast<size_t>(rate - Lines.begin())];
    if (ips.count == 0) return std::nullopt;
    // Adding half the divisor rounds to the nearest, halves upward: 8299 gives 4100, and 8300
    // gives 4200.
    return (ips.medianTwice + 100) / 200 * 100;  // half the sum, to the nearest 100
}

std::optional<double> columnAmount(const Grouping& grouping, const std::vector<Run>& runs, size_t column,
                                   size_t line) {
    const Column& c = grouping.columns[column];
    // Asked first, because a group's column also has a run set, its first, whose own figure must
    // not be shown for the group.
    if (c.group) {
        const GroupLine& l = grouping.groups[*c.group].lines[line];
        if (l.count == 0) return std::nullopt;
        return l.median();
    }
    const Figure& f = runs[c.run].record->figures[line];
    if (!f.present) return std::nullopt;
    return f.amount();
}

std::optional<double> ratioToFirstColumn(const Grouping& grouping, const std::vector<Run>& runs, size_t column,
                                         size_t line) {
    // The first column gets no ratio to itself. The bounds are checked here because columnAmount
    // indexes without checking.
    if (column == 0 || column >= grouping.columns.size()) return std::nullopt;
    const std::optional<double> first = columnAmount(grouping, runs, 0, line);
    const std::optional<double> own = columnAmount(grouping, runs, column, line);
    if (!first || !own || *first == 0) return std::nullopt;
    return *own / *first;
}

}  // namespace report
