// The runs as an SVG bar chart.
#pragma once

#include <string>
#include <vector>

#include "tools/report/groups.h"
#include "tools/report/runs.h"

namespace report {

struct ChartOptions {
    bool log = false;  // logarithmic axes, for runs a hundred times apart
};

// Horizontal bars of the thirteen kBytes/Sec lines (nine transfer tests and
// four composites), one bar per run, disk and memory lines on their own
// scales, and the instruction rate in a panel of its own. A tick-timed bar has
// a whisker to the highest rate its ticks allow, or an open arrow where they
// allow any. Each bar's figure stands at the bar's end: inside it where it
// fits, else just past it (past a whisker shorter than the figure, or the
// arrow), never past the drawing's right edge. A legend names each run by its
// title, source and timing, the title shortened where the line would not fit.
// With no runs the chart has its panels and no bars.
std::string formatSvg(const std::vector<Run>& runs, const ChartOptions& options = {});

// The same over the columns of a grouping: a group's bar is its median, its
// whisker runs from its lowest to its highest (an open arrow past a highest
// that is a lower bound), its figure says the spread, and the legend names
// it by its label with its note below; a run on its own is drawn as above.
std::string formatSvg(const std::vector<Run>& runs, const Grouping& grouping, const ChartOptions& options = {});

}  // namespace report
