// The runs as JSON, for scripts.
#pragma once

#include <string>
#include <vector>

#include "tools/report/groups.h"
#include "tools/report/runs.h"

namespace report {

// One object: "runs", each with its fields, its fourteen figures (value,
// shown text, ratio to the first run, and for a tick-timed figure its
// ticks, low and high) and whether it is a reference record; and "damage",
// everything the reading of the sources found, file by file. Absent values
// are null. With a grouping (--group), "groups" between them: each group
// with its label, title, timing, count, the numbers of its runs, the machine
// facts its runs differ in and its note, and per line the count of runs
// that hold the figure, the median, lowest, highest and spread (in per
// cent; null where there is none), their texts as the table shows them and
// which of them are lower bounds.
std::string formatJson(const std::vector<Run>& runs, const std::vector<Source>& sources,
                       const Grouping* grouping = nullptr);

}  // namespace report
