/*
 * Holds the parsed reports in one global list and renders views of it as C strings for JavaScript.
 * addReport parses and appends, clearReports empties the list, and each view works on a copy, with
 * the reference records added on request. The views share one result buffer, so a caller must copy
 * a text out before asking for the next.
 */
#include "web/reader_wasm.h"

#include <string>
#include <vector>

#include <emscripten/emscripten.h>

#include "tools/report/chart.h"
#include "tools/report/json.h"
#include "tools/report/references.h"
#include "tools/report/report_reader.h"
#include "tools/report/runs.h"
#include "tools/report/table.h"

namespace {

// The page's files, in the order it added them.
std::vector<report::Source> Files;
// The last text handed back.
std::string Answer;

// The files, and the reference records after them when asked for: the
// sources kolvex-report builds from its command line.
std::vector<report::Source> sourcesWith(bool references) {
    // Appending to a copy keeps the reference records out of Files, where repeated calls would
    // pile them up.
    std::vector<report::Source> sources = Files;
    if (references)
        sources.push_back({report::ReferencesName, report::readReport(report::referenceRecords()), true});
    return sources;
}

// The text moves into a global because a pointer into the local string would dangle on return.
const char* answer(std::string text) {
    Answer = std::move(text);
    return Answer.c_str();
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void clearReports() { Files.clear(); }

EMSCRIPTEN_KEEPALIVE int addReport(const char* name, const char* bytes, size_t size) {
    // The explicit size lets the bytes contain NULs; name ends at its first one.
    Files.push_back({name, report::readReport(std::string_view(bytes, size))});
    return static_cast<int>(Files.back().result.records.size());
}

EMSCRIPTEN_KEEPALIVE const char* reportJson(int references) {
    std::vector<report::Source> sources = sourcesWith(references != 0);
    return answer(report::formatJson(report::collectRuns(sources), sources));
}

EMSCRIPTEN_KEEPALIVE const char* reportTable(int references, size_t width, int wide) {
    std::vector<report::Source> sources = sourcesWith(references != 0);
    std::vector<report::Run> runs = report::collectRuns(sources);
    // With no runs the page gets an empty string, not a null pointer, and formatTable is not
    // called.
    if (runs.empty()) return answer("");
    report::TableOptions options;
    options.width = width;
    options.wide = wide != 0;
    return answer(report::formatTable(runs, options));
}

EMSCRIPTEN_KEEPALIVE const char* reportSvg(int references, int log) {
    std::vector<report::Source> sources = sourcesWith(references != 0);
    report::ChartOptions options;
    options.log = log != 0;
    return answer(report::formatSvg(report::collectRuns(sources), options));
}

EMSCRIPTEN_KEEPALIVE const char* reportDamage(int references) {
    std::string lines;
    // The loop keeps the returned vector alive until it ends, so s stays valid throughout.
    for (const report::Source& s : sourcesWith(references != 0))
        for (const report::Damage& d : s.result.damage)
            lines += (s.reference ? std::string("the reference records") : s.file) + ": " + d.describe() + "\n";
    return answer(lines);
}

}
