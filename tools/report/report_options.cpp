/*
 * Holds the help texts and turns the argument list into one options struct in a single pass from
 * left to right. Nothing is printed or opened here: a usage error is left as text in the result
 * for the caller to act on. An argument that is no option is taken as a report name, so options
 * and names may be mixed until "--" ends the options.
 */
#include "tools/report/report_options.h"

namespace report {

const char ReportHelp[] =
    "usage: kolvex-report [--csv | --json] [--svg FILE] [--log] [--ranges]\n"
    "                     [--wide] [--references] [REPORT]...\n"
    "  Reads the records Kolvex appends to KOLVEX.RPT and shows the runs side\n"
    "  by side: a table (default), CSV or JSON on standard output; --svg FILE\n"
    "  also writes a bar chart. REPORT may be - for standard input. With no\n"
    "  REPORT named, KOLVEX.RPT in the current folder is read (its name in any\n"
    "  case, as DOS finds it).\n"
    "  --ranges      the table shows under each figure the rates its whole ticks\n"
    "                allow for the timed interval, which holds the start click\n"
    "                (about 1.7 million instructions) as well as the transfer\n"
    "  --wide        the table keeps every run side by side, whatever the width\n"
    "                (else it fits the terminal, or COLUMNS, or 80 columns)\n"
    "  --log         the chart's axes are logarithmic\n"
    "  --references  the reference records follow the runs: KOLVEX.EXE in DOSBox\n"
    "                0.74-3 at fixed 3000, 10000 and 30000 cycles, timed by ticks,\n"
    "                then precise, and on FreeDOS under QEMU at icount shift 7, 5\n"
    "                and 3 and under Bochs at ips 7812500, 31250000 and 125000000\n"
    "                (exactly 7.8125, 31.25 and 125 MIpS on both), a default and\n"
    "                a precise run each; alone, they are all that is shown\n"
    "  --version     the version\n"
    "  A damaged file is read as far as it holds records: after the damage the\n"
    "  next record is found by its start, and the damage is named on standard\n"
    "  error, one line for each place.\n"
    "  Exit status: 0 all read, 1 damage found (what could be read is still\n"
    "  shown), 2 a usage error (no REPORT named and no KOLVEX.RPT here too), a\n"
    "  file that cannot be read (the others are still shown), output that\n"
    "  cannot be written, or memory run out.\n";

const char ReportUsageLine[] = "usage: kolvex-report [OPTION]... [REPORT]... (--help tells more)\n";

// Starts at argv[1], as argv[0] is the program's name. Because the first decisive argument stops
// the loop, "--help --bogus" gives help without an error, while "--bogus --help" gives the error.
ReportOptions parseReportOptions(int argc, char** argv) {
    ReportOptions o;
    bool formatGiven = false;
    // --help and --version answer at once, as the first error does.
    for (int i = 1; i < argc && o.error.empty() && !o.help && !o.version; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--csv" || a == "--json") {
            const Format f = a == "--csv" ? Format::Csv : Format::Json;
            // Only a differing format is refused, so "--csv --csv" passes. formatGiven is needed
            // because the default, Table, also differs from both.
            if (formatGiven && f != o.format) o.error = "--csv and --json exclude each other";
            o.format = f;
            formatGiven = true;
        } else if (a == "--svg") {
            // The next argument is taken as the name whatever it looks like: "--svg --log" names a
            // file "--log" and does not set the log axes.
            if (i + 1 >= argc) o.error = "--svg needs a file name";
            else o.svgFile = argv[++i];
        } else if (a == "--ranges") {
            o.table.ranges = true;
        } else if (a == "--wide") {
            o.table.wide = true;
        } else if (a == "--log") {
            o.chart.log = true;
        } else if (a == "--references") {
            o.references = true;
        } else if (a == "--") {
            // Runs i up to argc, which ends the outer loop too.
            for (++i; i < argc; ++i) o.files.push_back(argv[i]);
        } else if (a.size() > 1 && a[0] == '-') {
            o.error = "unknown option " + a;
        } else {
            o.files.push_back(a);
        }
    }
    return o;
}

}  // namespace report
