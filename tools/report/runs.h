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
    // The shortest end of the file's path that no other file's path ends
    // with: the name alone ("KOLVEX.RPT"), or with as many folders as tell
    // it apart ("old/KOLVEX.RPT" beside "new/KOLVEX.RPT").
    std::string sourceName;
};

// Every record of the sources, in order, each named by its file's
// sourceName. The runs point into sources, which must outlive them.
std::vector<Run> collectRuns(const std::vector<Source>& sources);

// The figure of run over that of the first run, when both are there.
std::optional<double> ratioToFirst(const std::vector<Run>& runs, size_t run, size_t line);

// The DOSBox setting cycles=fixed N at which DOSBox, which runs one
// instruction per cycle, runs the instruction pass as fast as this run did:
// MIpS times 1000, to the nearest 100. None without an instruction rate.
std::optional<uint64_t> dosboxCycles(const Record& r);

// A figure in the one form the table and the chart show, thousands
// separated whatever their number: "11,809,457" where the panel's precise
// form reads "11809457", "3,576.658" MIpS, ".012".
std::string figureDigits(const Figure& f);

// A figure as the table and the chart show it: figureDigits, with "\u2265"
// before one that is a lower bound; "-" for a figure that is not there.
std::string figureText(const Record& r, size_t line);

// A start or stop time without the blank the panel puts before an hour of
// one digit: "1:05:09 pm"; nothing when the record has none.
std::optional<std::string> clockTime(const std::optional<std::string>& panelText);

// The run's sourceName and the record's number: "two.Rpt #2".
std::string runSource(const Run& run);

// A figure's value without marks or grouping: "12345", "4.150" for MIpS.
std::string plainValue(const Figure& f);

// A whole number with thousands separated by commas: "145,600".
std::string grouped(uint64_t v);

// A bound to three decimals, without trailing zeros: "5200", "6066.667".
std::string boundText(double v);

}  // namespace report
