// kolvex-report: reads KOLVEX.RPT files and shows their runs side by side.
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "bench/report_record.h"

#include "tools/report/references.h"
#include "tools/report/report_output.h"
#include "tools/report/report_reader.h"

namespace {

constexpr const char* Usage =
    "usage: kolvex-report [--csv | --json] [--svg FILE] [--log] [--ranges] [--wide]\n"
    "                     [--references] REPORT...\n"
    "  Reads the records Kolvex appends to KOLVEX.RPT and shows the runs side by\n"
    "  side: a table (default), CSV or JSON on standard output; --svg also writes\n"
    "  a bar chart.\n"
    "  REPORT may be - for standard input.\n"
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
    "                a precise run each; REPORT may then be left out\n"
    "  --version     the version\n"
    "  Exit status: 0 all read, 1 damage found (what could be read is still shown),\n"
    "  2 a usage error, a file that cannot be read (the others are still shown) or\n"
    "  output that cannot be written.\n";

// The version of Kolvex whose records this reader reads: the one its panel
// shows.
std::string version() {
    constexpr bench::PanelTexts texts{};
    return std::string(texts.VersionText + bench::ProgramVersionAt, bench::ProgramVersionLength);
}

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

// The bytes of a report file, or of standard input for "-". False, with
// errno saying why, when it cannot be opened or read: a folder, an I/O
// error, a closed standard input.
bool readFile(const std::string& name, std::string& bytes) {
    const bool own = name != "-";
    const int fd = own ? ::open(name.c_str(), O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
    if (fd < 0) return false;
    bool ok = true;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
            break;
        }
    }
    const int why = errno;
    if (own) ::close(fd);
    errno = why;
    return ok;
}

// Writes all of text to fd; false, with errno saying why, when it cannot.
bool writeAll(int fd, const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// Standard output's text: a full disk or a closed output is said, and the
// status says it too.
bool writeOutput(const std::string& text) {
    if (writeAll(STDOUT_FILENO, text)) return true;
    std::cerr << "kolvex-report: cannot write standard output: " << std::strerror(errno) << "\n";
    return false;
}

bool writeChart(const std::string& file, const std::string& svg) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0 && writeAll(fd, svg);
    int why = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (!ok) std::cerr << "kolvex-report: " << file << ": cannot write the chart: " << std::strerror(why) << "\n";
    return ok;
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
        if (a == "--help" || a == "-h") return writeOutput(Usage) ? 0 : 2;
        if (a == "--version")
            return writeOutput("kolvex-report " + version() + " (reads the records of Kolvex v" + version() + ")\n") ? 0 : 2;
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
    std::string out;
    if (!runs.empty()) {
        switch (format) {
            case Format::Table: out = report::formatTable(runs, table); break;
            case Format::Csv: out = report::formatCsv(runs); break;
            case Format::Json: out = report::formatJson(runs, sources); break;
        }
    } else if (format == Format::Json) {
        out = report::formatJson(runs, sources);
    }
    if (!writeOutput(out)) status = 2;
    if (!svgFile.empty() && !writeChart(svgFile, report::formatSvg(runs, chart))) status = 2;
    return status;
}
