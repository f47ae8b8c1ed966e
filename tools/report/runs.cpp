#include "tools/report/runs.h"

#include <cstdio>

namespace report {

std::vector<Run> collectRuns(const std::vector<Source>& sources) {
    std::vector<Run> runs;
    for (const Source& s : sources)
        for (const Record& r : s.result.records) runs.push_back({&s, &r});
    return runs;
}

std::optional<double> ratioToFirst(const std::vector<Run>& runs, size_t run, size_t line) {
    if (run == 0 || run >= runs.size()) return std::nullopt;
    const Figure& first = runs[0].record->figures[line];
    const Figure& f = runs[run].record->figures[line];
    if (!first.present || !f.present || first.value == 0) return std::nullopt;
    return f.amount() / first.amount();
}

std::optional<uint64_t> dosboxCycles(const Record& r) {
    const Figure* f = r.figure(14);
    if (!f || !f->present) return std::nullopt;
    return (f->value + 50) / 100 * 100;  // thousandths of MIpS are cycles a millisecond
}

std::string figureText(const Record& r, size_t line) {
    const Figure& f = r.figures[line];
    if (!f.present) return "-";
    std::optional<TickRange> t = tickRange(r, line);
    return t && t->lowerBound() ? "\u2265" + f.shown : f.shown;
}

std::string runSource(const Run& run) {
    const std::string& path = run.source->file;
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return base + " #" + std::to_string(run.record->number);
}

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
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace report
