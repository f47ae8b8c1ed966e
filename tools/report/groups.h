// Several runs of one machine taken together (--group): a group is the user's
// runs with the same title, as the views show it (blanks around it dropped,
// case counted), and the same timing, ticks or precise. Per line a group
// has the median of its runs' figures as recorded (a composite's too: the
// median of the composite figures, never one made again from medians), the
// lowest, the highest and the spread. What every view shows of a group, and
// the columns the views take: a group of two or more runs, or a run on its
// own.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tools/report/runs.h"

namespace report {

// One line of a group: the figures its runs hold there. A run that lacks
// the figure (a cut record, a figure that could not be read) is left out of
// the line and its count. Figures are in the figure's own units: kBytes/Sec,
// or thousandths of MIpS.
struct GroupLine {
    Unit unit = Unit::KBytesPerSec;
    size_t count = 0;          // runs that hold the figure
    uint64_t medianTwice = 0;  // the two middle figures summed, or the middle one twice
    uint64_t lowest = 0, highest = 0;
    // Taken from a lower bound (a tick figure "≥", whose test ended within
    // one tick): the median is one when a middle figure is, and so is the
    // mean of two middles of which one is.
    bool medianBound = false, lowestBound = false, highestBound = false;

    double median() const;  // kBytes/Sec or MIpS; 0 without a figure
    // (highest - lowest) / median in per cent, of the figures as recorded;
    // none without a figure, with a median of 0, or where the highest is a
    // lower bound (the true rates may then lie any distance apart).
    std::optional<double> spread() const;
};

// A machine fact the runs of a group do not share, with the values they
// hold in the order first met (a run that lacks the fact counts for none).
struct FactDifference {
    const char* name;  // "DOS version", "model code", "memory", "test drive"
    const char* key;   // as the JSON names the fact: "dos_version", "model", "memory", "test_drive"
    std::vector<std::string> values;
};

struct Group {
    std::string title;
    Timing timing = Timing::Ticks;  // Ticks or Precise
    std::vector<size_t> runs;       // indices into the runs, in their order; two or more
    std::array<GroupLine, 14> lines;  // in the order of Lines
    std::vector<FactDifference> differences;
};

// A column of the views: a group, or one run as it stands without --group.
struct Column {
    std::optional<size_t> group;  // index into the groups
    size_t run = 0;               // the run on its own, or the group's first
};

struct Grouping {
    std::vector<Group> groups;
    std::vector<Column> columns;  // in the order of their first runs
    bool any() const { return !groups.empty(); }
};

// Every run a column of its own: the views without --group.
Grouping ungrouped(const std::vector<Run>& runs);

// The user's runs of one title and one timing taken together where there
// are two or more. A reference, a run whose timing is mixed or cannot be
// told (no transfer figure read), and a run that shares its group with no
// other stay columns of their own.
Grouping groupRuns(const std::vector<Run>& runs);

// "Rig A (ticks, 5 runs)": the title, the timing and the count.
std::string groupLabel(const Group& g);

// The records of the group by file: "KOLVEX.RPT #1, #3; old/KOLVEX.RPT #2".
std::string groupRecords(const Group& g, const std::vector<Run>& runs);

// "its runs differ in DOS version (6.22, 7.10) and test drive (C:, D:)";
// empty when they differ in no machine fact.
std::string groupNote(const Group& g);

// The texts of a group line as the table and the chart show them, "\u2265"
// before a lower bound: "1,516.5", "\u2265" "36,400", "4.1505" MIpS; "-"
// without a figure.
std::string medianText(const GroupLine& line);
std::string lowestText(const GroupLine& line);
std::string highestText(const GroupLine& line);
// One decimal and a per cent sign, "34.3%"; "-" where there is no spread.
std::string spreadText(const GroupLine& line);
// The median without marks or grouping, for CSV and JSON: "1516.5",
// "4.1505".
std::string medianValue(const GroupLine& line);

// The DOSBox cycles of a group's median instruction rate, as dosboxCycles
// gives them for one run.
std::optional<uint64_t> groupDosboxCycles(const Group& g);

// What a column shows on line i as a number: a run's figure, a group's
// median; none without one. Its ratio to the first column's, as the table
// gives it.
std::optional<double> columnAmount(const Grouping& grouping, const std::vector<Run>& runs, size_t column, size_t line);
std::optional<double> ratioToFirstColumn(const Grouping& grouping, const std::vector<Run>& runs, size_t column,
                                         size_t line);

}  // namespace report
