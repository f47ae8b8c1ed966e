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

// One column per run, one row per result line, figures right-aligned; with
// two or more runs each later run has a column of ratios against the first.
std::string formatTable(const std::vector<Run>& runs);

// One row per run: the run's fields, then the fourteen figures.
std::string formatCsv(const std::vector<Run>& runs);

// The runs with their fields, figures and ratios, and the damage found.
std::string formatJson(const std::vector<Run>& runs, const std::vector<Source>& sources);

// Horizontal bars of the thirteen kBytes/Sec lines (nine transfer tests and
// four composites), one bar per run, disk and memory lines on their own scales.
std::string formatSvg(const std::vector<Run>& runs);

}  // namespace report
