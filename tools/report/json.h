// The runs as JSON, for scripts.
#pragma once

#include <string>
#include <vector>

#include "tools/report/runs.h"

namespace report {

// One object: "runs", each with its fields, its fourteen figures (value,
// shown text, ratio to the first run, and for a tick-timed figure its
// ticks, low and high) and whether it is a reference record; and "damage",
// everything the reading of the sources found, file by file. Absent values
// are null.
std::string formatJson(const std::vector<Run>& runs, const std::vector<Source>& sources);

}  // namespace report
