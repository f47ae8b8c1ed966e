// The runs as a table for the terminal.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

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

}  // namespace report
