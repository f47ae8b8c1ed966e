// kolvex-report's command line: its options, taken into one struct before
// anything is read.
#pragma once

#include <string>
#include <vector>

#include "tools/report/chart.h"
#include "tools/report/table.h"

namespace report {

enum class Format { Table, Csv, Json };

struct ReportOptions {
    bool help = false;     // --help or -h: the usage text, and nothing read
    bool version = false;  // --version
    Format format = Format::Table;
    std::string svgFile;   // --svg FILE: the chart's file
    bool references = false;
    TableOptions table;    // --ranges, --wide (the width is the output's)
    ChartOptions chart;    // --log
    std::vector<std::string> files;  // the REPORTs named, "-" standard input
    std::string error;     // a usage error, said with the usage line: nothing runs
};

// The options of argv[1..argc), in order; the first usage error ends the
// parse with its `error` set. After "--" every argument is a REPORT.
ReportOptions parseReportOptions(int argc, char** argv);

// The usage text of --help, lines within 80 columns; the one line that
// follows a usage error.
extern const char ReportHelp[];
extern const char ReportUsageLine[];

}  // namespace report
