/*
 * Flattens the records of all sources into one list of runs and turns their figures into text.
 * collectRuns comes first: it names each source by comparing its path with the others, and its
 * runs hold pointers that ratioToFirst and runSource later follow. The remaining functions work on
 * a single record, figure or number, and no state is kept between calls.
 */
#include "tools/report/runs.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace report {

namespace {

// The names between a path's slashes.
std::vector<std::string> pathParts(const std::string& path) {
    std::vector<std::string> parts;
    // A missing slash is clamped to the path's length, so the last name is taken too and the next
    // start ends the loop. Empty names are dropped: "/a//b" gives "a" and "b".
    for (size_t at = 0; at <= path.size();) {
        size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

// Whether the last n parts of a and b are the same names.
bool sameEnd(const std::vector<std::string>& a, const std::vector<std::string>& b, size_t n) {
    return a.size() >= n && b.size() >= n && std::equal(a.end() - static_cast<std::ptrdiff_t>(n), a.end(),
                                                        b.end() - static_cast<std::ptrdiff_t>(n));
}

// The shortest end of sources[i]'s path that tells it from every other
// path named; the path as given when none does (it ends another path).
std::string sourceName(const std::vector<Source>& sources, size_t i) {
    const std::vector<std::string> own = pathParts(sources[i].file);
    // Stops short of the full path, which the final return covers unchanged, keeping a leading
    // slash that joined parts would lose.
    for (size_t n = 1; n < own.size(); ++n) {
        bool shared = false;
        // Entries with an identical path are skipped, so a file given twice keeps its short name
        // in both places.
        for (size_t j = 0; j < sources.size() && !shared; ++j)
            shared = sources[j].file != sources[i].file && sameEnd(own, pathParts(sources[j].file), n);
        if (!shared) {
            std::string name;
            for (size_t k = own.size() - n; k < own.size(); ++k) name += (name.empty() ? "" : "/") + own[k];
            return name;
        }
    }
    return sources[i].file;
}

}  // namespace

std::vector<Run> collectRuns(const std::vector<Source>& sources) {
    std::vector<Run> runs;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string name = sourceName(sources, i);
        for (const Record& r : sources[i].result.records) runs.push_back({&sources[i], &r, name});
    }
    return runs;
}

std::optional<double> ratioToFirst(const std::vector<Run>& runs, size_t run, size_t line) {
    // The first run has no ratio to itself. Here line is a position in Lines, from 0, not a
    // running number as in dosboxCycles.
    if (run == 0 || run >= runs.size()) return std::nullopt;
    const Figure& first = runs[0].record->figures[line];
    const Figure& f = runs[run].record->figures[line];
    if (!first.present || !f.present || first.value == 0) return std::nullopt;
    return f.amount() / first.amount();
}

std::optional<uint64_t> dosboxCycles(const Record& r) {
    const Figure* f = r.figure(14);
    if (!f || !f->present) return std::nullopt;
    // Adding half the step before the integer division rounds to the nearest: 4150 becomes 4200,
    // 4149 becomes 4100.
    return (f->value + 50) / 100 * 100;  // thousandths of MIpS are cycles a millisecond
}

std::string figureDigits(const Figure& f) {
    if (f.unit != Unit::MIpS) return grouped(f.value);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03llu", static_cast<unsigned long long>(f.value % 1000));
    // Below 1000 the whole part is left out, so 12 reads ".012"; plainValue keeps the zero,
    // "0.012".
    return (f.value >= 1000 ? grouped(f.value / 1000) : std::string()) + fraction;
}

std::string figureText(const Record& r, size_t line) {
    const Figure& f = r.figures[line];
    if (!f.present) return "-";
    std::optional<TickRange> t = tickRange(r, line);
    return t && t->lowerBound() ? "\u2265" + figureDigits(f) : figureDigits(f);
}

std::optional<std::string> clockTime(const std::optional<std::string>& panelText) {
    if (!panelText) return std::nullopt;
    size_t first = panelText->find_first_not_of(' ');
    // A text of blanks alone yields an empty string, distinct from the absent value.
    return first == std::string::npos ? std::string() : panelText->substr(first);
}

std::string runSource(const Run& run) { return run.sourceName + " #" + std::to_string(run.record->number); }

std::string plainValue(const Figure& f) {
    if (f.unit != Unit::MIpS) return std::to_string(f.value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu.%03llu", static_cast<unsigned long long>(f.value / 1000),
                  static_cast<unsigned long long>(f.value % 1000));
    return buf;
}

std::string grouped(uint64_t v) {
    std::string d = std::to_string(v);
    std::string out;
    for (size_t i = 0; i < d.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three; testing i prevents a
        // leading one.
        if (i && (d.size() - i) % 3 == 0) out += ',';
        out += d[i];
    }
    return out;
}

std::string boundText(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    // The fixed three decimals guarantee a point that stops the zero stripping: "5200.000" shrinks
    // to "5200." and then "5200".
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace report
