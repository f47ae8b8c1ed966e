/*
 * Turns a list of inputs into parsed sources, gathering problem lines and one exit status as it
 * goes. Each input is streamed through the record reader, and the stream is asked afterwards
 * whether it failed, because the reading happens inside that call. The built-in records come last,
 * through the same reader.
 */
#include "tools/report/report_loading.h"

#include "tools/report/references.h"

namespace report {

namespace {

constexpr const char* ReferencesLabel = "the reference records";

// Reads one input into its source, or none when not a byte of it could be
// read; its problems are added in the order found.
std::optional<Source> readInput(ReportInput& input, LoadedReports& loaded) {
    ByteStream stream(std::move(input.read));
    Source source{input.name, readReport(stream)};
    // Failing before the first byte drops the source; failing later keeps the records read so far.
    if (stream.failed() && stream.bytesRead() == 0) {
        loaded.problems.push_back(input.name + ": cannot read: " + stream.why());
        loaded.status = 2;
        return std::nullopt;
    }
    for (const Damage& d : source.result.damage) {
        loaded.problems.push_back(input.name + ": " + d.describe());
        // Damage only lifts 0 to 1, so a 2 from an earlier input stays.
        if (loaded.status == 0) loaded.status = 1;
    }
    if (stream.failed()) {
        loaded.problems.push_back(input.name + ": cannot read past byte " + std::to_string(stream.bytesRead()) +
                                  ": " + stream.why());
        loaded.status = 2;
    }
    return source;
}

}  // namespace

LoadedReports loadReports(std::vector<ReportInput> inputs, bool references) {
    LoadedReports loaded;
    for (ReportInput& input : inputs)
        if (std::optional<Source> source = readInput(input, loaded)) loaded.sources.push_back(std::move(*source));
    if (references) {
        Source s{ReferencesName, readReport(referenceRecords()), true};
        for (const Damage& d : s.result.damage) loaded.problems.push_back(std::string(ReferencesLabel) + ": " + d.describe());
        loaded.sources.push_back(std::move(s));
    }
    return loaded;
}

}  // namespace report
