// The runs as CSV, for spreadsheets.
#pragma once

#include <string>
#include <vector>

#include "tools/report/groups.h"
#include "tools/report/runs.h"

namespace report {

// A header row, then one row per run: the run's fields, the fourteen figures
// (plain values, blank when absent), the timing, the DOSBox cycles, and for
// each kBytes/Sec line its ticks, low and high (blank where there is none).
// Fields holding a comma, a quote or a line end are quoted; rows end in CR LF.
std::string formatCsv(const std::vector<Run>& runs);

// With --group: a "column" cell first, then one row per column of the
// grouping. A run on its own has the row above and blanks in the group's
// cells; a group has its runs' numbers, files and records, the fields its
// runs share (the values that differ, "; " between them, where they do not),
// the medians as its figures and no ticks. Then the group's cells: its
// count of runs and its note, and for each line the count of runs that hold
// the figure, the lowest, the highest, the spread in per cent (blank where
// there is none) and which of "median", "lowest" and "highest" are lower
// bounds.
std::string formatCsv(const std::vector<Run>& runs, const Grouping& grouping);

}  // namespace report
