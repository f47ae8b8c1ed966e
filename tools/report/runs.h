// The runs read from report files, and the texts of a run that more than one
// view shows: what the table, CSV, JSON and the chart share.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/report/report_reader.h"
#include "tools/report/tick_ranges.h"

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

// Every record of the sources, in order. The runs point into sources, which
// must outlive them.
std::vector<Run> collectRuns(const std::vector<Source>& sources);

// The figure of run over that of the first run, when both are there.
std::optional<double> ratioToFirst(const std::vector<Run>& runs, size_t run, size_t line);

// The DOSBox setting cycles=fixed N at which DOSBox, which runs one
// instruction per cycle, runs the instruction pass as fast as this run did:
// MIpS times 1000, to the nearest 100. None without an instruction rate.
std::optional<uint64_t> dosboxCycles(const Record& r);

// A figure as the table shows it: "\u2265" before one that is a lower bound,
// "-" for a figure that is not there.
std::string figureText(const Record& r, size_t line);

// The file's name without its folders and the record's number: "two.Rpt #2".
std::string runSource(const Run& run);

// A figure's value without marks or grouping: "12345", "4.150" for MIpS.
std::string plainValue(const Figure& f);

// A whole number with thousands separated by commas: "145,600".
std::string grouped(uint64_t v);

// A bound to three decimals, without trailing zeros: "5200", "6066.667".
std::string boundText(double v);

}  // namespace report
