// The runs as a table for the terminal.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "tools/report/groups.h"
#include "tools/report/runs.h"

namespace report {

struct TableOptions {
    size_t width = 80;    // no line longer than this, where the runs allow
    bool wide = false;    // every run side by side, whatever the width
    bool ranges = false;  // each tick-timed figure's range on a row below it
};

// One column per run, one row per field and per result line, figures
// right-aligned; with two or more runs each later run has a column of ratios
// against the first. Runs that do not fit the width side by side come in
// blocks, each with the labels; titles and fields wrap inside their column.
// Footnotes, wrapped to the width, say what the marks mean. Lines end in LF
// and carry no trailing blanks.
std::string formatTable(const std::vector<Run>& runs, const TableOptions& options = {});

// The same over the columns of a grouping: a group's column shows its
// label, its runs' fields, and per line its median with two rows under it
// for its lowest and highest and its spread; a run on its own shows what it
// shows above. The ratios compare each column's figure or median with the
// first column's.
std::string formatTable(const std::vector<Run>& runs, const Grouping& grouping, const TableOptions& options = {});

}  // namespace report
