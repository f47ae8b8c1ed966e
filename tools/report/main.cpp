// kolvex-report: reads Kolvex.Rpt files and shows their runs side by side.
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

#include "tools/report/references.h"
#include "tools/report/report_output.h"
#include "tools/report/report_reader.h"

namespace {

constexpr const char* Usage =
    "usage: kolvex-report [--csv | --json] [--svg FILE] [--log] [--ranges] [--wide]\n"
    "                     [--references] REPORT...\n"
    "  Reads the records Kolvex appends to Kolvex.Rpt and shows the runs side by side:\n"
    "  a table (default), CSV or JSON on standard output; --svg also writes a bar chart.\n"
    "  REPORT may be - for standard input.\n"
    "  --ranges      the table shows each figure's range under it\n"
    "  --wide        the table keeps every run side by side, whatever the width\n"
    "                (else it fits the terminal, or COLUMNS, or 80 columns)\n"
    "  --log         the chart's axes are logarithmic\n"
    "  --references  the reference records follow the runs: KOLVEX.EXE in DOSBox\n"
    "                0.74-3 at fixed 3000, 10000 and 30000 cycles, and on FreeDOS\n"
    "                under QEMU at icount shift 7, 5 and 3 (exactly 7.8125, 31.25\n"
    "                and 125 MIpS), a default and a precise run each; REPORT may\n"
    "                then be left out\n"
    "  Exit status: 0 all read, 1 damage found (what could be read is still shown),\n"
    "  2 a usage or file error.\n";

// The width the table must fit: standard output's when it is a terminal,
// else COLUMNS, else 80.
size_t tableWidth() {
    struct winsize ws {};
    if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        char* end = nullptr;
        unsigned long w = std::strtoul(columns, &end, 10);
        if (end != columns && *end == '\0' && w > 0 && w < 100000) return w;
    }
    return 80;
}

bool readFile(const std::string& name, std::string& bytes) {
    if (name == "-") {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return !std::cin.bad();
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    enum class Format { Table, Csv, Json } format = Format::Table;
    std::string svgFile;
    std::vector<std::string> files;
    report::TableOptions table;
    report::ChartOptions chart;
    bool references = false;
    bool formatGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << Usage;
            return 0;
        }
        if (a == "--csv" || a == "--json") {
            Format f = a == "--csv" ? Format::Csv : Format::Json;
            if (formatGiven && f != format) {
                std::cerr << "kolvex-report: --csv and --json exclude each other\n" << Usage;
                return 2;
            }
            format = f;
            formatGiven = true;
        } else if (a == "--svg") {
            if (i + 1 >= argc) {
                std::cerr << "kolvex-report: --svg needs a file name\n" << Usage;
                return 2;
            }
            svgFile = argv[++i];
        } else if (a == "--ranges") {
            table.ranges = true;
        } else if (a == "--wide") {
            table.wide = true;
        } else if (a == "--log") {
            chart.log = true;
        } else if (a == "--references") {
            references = true;
        } else if (a == "--") {
            for (++i; i < argc; ++i) files.push_back(argv[i]);
        } else if (a.size() > 1 && a[0] == '-') {
            std::cerr << "kolvex-report: unknown option " << a << "\n" << Usage;
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty() && !references) {
        std::cerr << Usage;
        return 2;
    }

    int status = 0;
    std::vector<report::Source> sources;
    for (const std::string& name : files) {
        std::string bytes;
        if (!readFile(name, bytes)) {
            std::cerr << "kolvex-report: " << name << ": cannot read: " << std::strerror(errno) << "\n";
            status = 2;
            continue;
        }
        report::Source s{name, report::readReport(bytes)};
        for (const report::Damage& d : s.result.damage) {
            std::cerr << "kolvex-report: " << name << ": " << d.describe() << "\n";
            if (status == 0) status = 1;
        }
        sources.push_back(std::move(s));
    }

    if (references) {
        report::Source s{report::ReferencesName, report::readReport(report::referenceRecords()), true};
        for (const report::Damage& d : s.result.damage)
            std::cerr << "kolvex-report: the reference records: " << d.describe() << "\n";
        sources.push_back(std::move(s));
    }

    std::vector<report::Run> runs = report::collectRuns(sources);
    table.width = tableWidth();
    if (!runs.empty()) {
        switch (format) {
            case Format::Table: std::cout << report::formatTable(runs, table); break;
            case Format::Csv: std::cout << report::formatCsv(runs); break;
            case Format::Json: std::cout << report::formatJson(runs, sources); break;
        }
    } else if (format == Format::Json) {
        std::cout << report::formatJson(runs, sources);
    }
    if (!svgFile.empty()) {
        std::ofstream out(svgFile, std::ios::binary);
        out << report::formatSvg(runs, chart);
        out.close();
        if (!out) {
            std::cerr << "kolvex-report: " << svgFile << ": cannot write the chart\n";
            status = 2;
        }
    }
    std::cout.flush();
    return status;
}
