// The views of the runs read from report files: a table for the terminal,
// CSV for spreadsheets, JSON for scripts and an SVG bar chart.
#pragma once

#include <string>
#include <vector>

#include "tools/report/report_reader.h"

namespace report {

// One report file and what was read from it.
struct Source {
    std::string file;  // as named on the command line
    ReadResult result;
    bool reference = false;  // the built-in reference records
};

// One run: a record of one of the files. Runs are numbered from 1 in the
// order of the files and, within a file, of the records.
struct Run {
    const Source* source;
    const Record* record;
};

std::vector<Run> collectRuns(const std::vector<Source>& sources);

// The figure of run over that of the first run, when both are there.
std::optional<double> ratioToFirst(const std::vector<Run>& runs, size_t run, size_t line);

// The DOSBox setting cycles=fixed N at which DOSBox, which runs one
// instruction per cycle, runs the instruction pass as fast as this run did:
// MIpS times 1000, to the nearest 100. None without an instruction rate.
std::optional<uint64_t> dosboxCycles(const Record& r);

// A figure as the table shows it: "\u2265" before one that is a lower bound.
std::string figureText(const Record& r, size_t line);

struct TableOptions {
    size_t width = 80;    // no line longer than this, where the runs allow
    bool wide = false;    // every run side by side, whatever the width
    bool ranges = false;  // each tick-timed figure's range on a row below it
};

// One column per run, one row per result line, figures right-aligned; with
// two or more runs each later run has a column of ratios against the first.
// Runs that do not fit the width side by side come in blocks, each with the
// labels; titles and fields wrap inside their column. Footnotes say what the
// marks mean.
std::string formatTable(const std::vector<Run>& runs, const TableOptions& options = {});

// One row per run: the run's fields, then the fourteen figures.
std::string formatCsv(const std::vector<Run>& runs);

// The runs with their fields, figures and ratios, and the damage found.
std::string formatJson(const std::vector<Run>& runs, const std::vector<Source>& sources);

struct ChartOptions {
    bool log = false;  // logarithmic axes, for runs a hundred times apart
};

// Horizontal bars of the thirteen kBytes/Sec lines (nine transfer tests and
// four composites), one bar per run, disk and memory lines on their own
// scales, and the instruction rate in a panel of its own. A tick-timed bar has
// a whisker to the highest rate its ticks allow, or an open arrow where they
// allow any.
std::string formatSvg(const std::vector<Run>& runs, const ChartOptions& options = {});

}  // namespace report
