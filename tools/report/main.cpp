// kolvex-report: reads KOLVEX.RPT files and shows their runs side by side.
#include <unistd.h>

#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bench/report_record.h"

#include "tools/report/report_files.h"
#include "tools/report/report_loading.h"
#include "tools/report/report_options.h"
#include "tools/report/report_output.h"

namespace {

using report::Format;
using report::ReportOptions;

// The version of Kolvex whose records this reader reads: the one its panel
// shows.
std::string version() {
    constexpr bench::PanelTexts texts{};
    // Cuts the version out by offset and length, so the result does not depend on a terminator
    // after it.
    return std::string(texts.VersionText + bench::ProgramVersionAt, bench::ProgramVersionLength);
}

// A usage error: what is wrong and the usage line, status 2.
int usageError(const std::string& what) {
    std::cerr << "kolvex-report: " << what << "\n" << report::ReportUsageLine;
    return 2;
}

// The files to read: those named, else the current folder's report; none
// when there is none to read and nothing else to show.
std::optional<std::vector<std::string>> filesToRead(const ReportOptions& options) {
    if (!options.files.empty()) return options.files;
    if (std::optional<std::string> here = report::reportInThisFolder()) return std::vector<std::string>{*here};
    if (options.references) return std::vector<std::string>{};
    return std::nullopt;
}

std::string formatRuns(const ReportOptions& options, const std::vector<report::Run>& runs,
                       const std::vector<report::Source>& sources) {
    if (runs.empty()) return options.format == Format::Json ? report::formatJson(runs, sources) : "";
    switch (options.format) {
        case Format::Csv: return report::formatCsv(runs);
        case Format::Json: return report::formatJson(runs, sources);
        case Format::Table: break;
    }
    report::TableOptions table = options.table;
    table.width = report::tableWidth();
    return report::formatTable(runs, table);
}

// Reads the files and writes the views; the exit status.
int run(const ReportOptions& options) {
    if (options.help) return report::writeOutput(report::ReportHelp) ? 0 : 2;
    if (options.version)
        return report::writeOutput("kolvex-report " + version() + " (reads the records of Kolvex v" + version() +
                                   ")\n")
                   ? 0
                   : 2;
    if (!options.error.empty()) return usageError(options.error);
    const std::optional<std::vector<std::string>> files = filesToRead(options);
    if (!files) return usageError("no REPORT named, and no KOLVEX.RPT in the current folder");

    std::vector<report::ReportInput> inputs;
    for (const std::string& name : *files) inputs.push_back({name, report::fileReader(name)});
    const report::LoadedReports loaded = report::loadReports(std::move(inputs), options.references);
    for (const std::string& problem : loaded.problems) std::cerr << "kolvex-report: " << problem << "\n";

    int status = loaded.status;
    const std::vector<report::Run> runs = report::collectRuns(loaded.sources);
    if (!report::writeOutput(formatRuns(options, runs, loaded.sources))) status = 2;
    if (!options.svgFile.empty() && !report::writeChart(options.svgFile, report::formatSvg(runs, options.chart)))
        status = 2;
    return status;
}

// Said without asking for memory, which has run out.
void sayOutOfMemory() {
    constexpr char text[] = "kolvex-report: out of memory: the records read need more than the system gives\n";
    (void)!::write(STDERR_FILENO, text, sizeof text - 1);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(report::parseReportOptions(argc, argv));
    } catch (const std::bad_alloc&) {
        sayOutOfMemory();
        return 2;
    }
}
