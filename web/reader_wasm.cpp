/*
 * Holds report files in memory and renders them as JSON, a table, a chart or a list of damage.
 * Every export that needs parsed records goes through one cached load, and each text goes out
 * through one shared buffer. Adding or clearing files drops the cache, and the next call that
 * needs it reads all files again.
 */
#include "web/reader_wasm.h"

#include <optional>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>

#include "tools/report/chart.h"
#include "tools/report/json.h"
#include "tools/report/report_loading.h"
#include "tools/report/runs.h"
#include "tools/report/table.h"

namespace {

// The page's files, in the order it added them: their names and bytes.
struct PageFile {
    std::string name;
    std::string bytes;
};
std::vector<PageFile> Files;

// The files read as kolvex-report reads them, with the references after them
// or not: kept until the files change.
std::optional<report::LoadedReports> Loaded;
// Has meaning only while Loaded holds a value.
bool LoadedWithReferences = false;

// One result is cached, not one per flag: asking with 0, 1, then 0 loads three times. The
// reference returned is good only until the next reload or reset.
const report::LoadedReports& loaded(bool references) {
    if (!Loaded || LoadedWithReferences != references) {
        std::vector<report::ReportInput> inputs;
        for (const PageFile& f : Files) inputs.push_back({f.name, report::memoryReader(f.bytes)});
        Loaded = report::loadReports(std::move(inputs), references);
        LoadedWithReferences = references;
    }
    return *Loaded;
}

// The last text handed back.
std::string Answer;

// The text must outlive the call, since JavaScript reads it through the bare pointer afterwards.
const char* answer(std::string text) {
    Answer = std::move(text);
    return Answer.c_str();
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void clearReports() {
    Files.clear();
    Loaded.reset();
}

EMSCRIPTEN_KEEPALIVE int addReport(const char* name, const char* bytes, size_t size) {
    // The explicit size keeps zero bytes inside the file; the name ends at its first NUL.
    Files.push_back({name, std::string(bytes, size)});
    Loaded.reset();
    // Loaded without references, so the last source is the file just added.
    return static_cast<int>(loaded(false).sources.back().result.records.size());
}

EMSCRIPTEN_KEEPALIVE const char* reportJson(int references) {
    const report::LoadedReports& files = loaded(references != 0);
    return answer(report::formatJson(report::collectRuns(files.sources), files.sources));
}

EMSCRIPTEN_KEEPALIVE const char* reportTable(int references, size_t width, int wide) {
    std::vector<report::Run> runs = report::collectRuns(loaded(references != 0).sources);
    if (runs.empty()) return answer("");
    report::TableOptions options;
    options.width = width;
    options.wide = wide != 0;
    return answer(report::formatTable(runs, options));
}

EMSCRIPTEN_KEEPALIVE const char* reportSvg(int references, int log) {
    report::ChartOptions options;
    options.log = log != 0;
    return answer(report::formatSvg(report::collectRuns(loaded(references != 0).sources), options));
}

EMSCRIPTEN_KEEPALIVE const char* reportDamage(int references) {
    std::string lines;
    for (const std::string& problem : loaded(references != 0).problems) lines += problem + "\n";
    return answer(lines);
}

}
