// The runs as CSV, for spreadsheets.
#pragma once

#include <string>
#include <vector>

#include "tools/report/runs.h"

namespace report {

// A header row, then one row per run: the run's fields, the fourteen figures
// (plain values, blank when absent), the timing, the DOSBox cycles, and for
// each kBytes/Sec line its ticks, low and high (blank where there is none).
// Fields holding a comma, a quote or a line end are quoted; rows end in CR LF.
std::string formatCsv(const std::vector<Run>& runs);

}  // namespace report
