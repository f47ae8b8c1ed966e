/*
 * Works back from a rate that integer division rounded down to the whole tick counts that could
 * have given it, and from those to bounds on the true rate. countsFor inverts the division for one
 * figure; tickRange applies it to a record's line and, for a composite, calls itself on the parts
 * to tighten the sum. low and high derive from the counts, so setBounds must run again after
 * smallest or largest changes.
 */
#include "tools/report/tick_ranges.h"

#include <algorithm>

namespace report {

std::vector<uint64_t> TickRange::counts() const {
    std::vector<uint64_t> list;
    if (!fits || !largest) return list;
    for (uint64_t c = smallest; c <= *largest; ++c) list.push_back(c);
    return list;
}

namespace {

void setBounds(TickRange& t, uint32_t numerator) {
    t.low = 0;
    t.high.reset();
    if (!t.fits) return;
    if (t.largest) t.low = static_cast<double>(numerator) / static_cast<double>(*t.largest);
    const uint64_t k = static_cast<uint64_t>(t.tests);
    // The strict test keeps the unsigned subtraction from wrapping and the divisor above 0.
    if (t.smallest > k) t.high = static_cast<double>(numerator) / static_cast<double>(t.smallest - k);
}

size_t indexOf(int lineNumber) {
    for (size_t i = 0; i < Lines.size(); ++i)
        if (Lines[i].number == lineNumber) return i;
    return 0;
}

}  // namespace

// Numerator 1000, value 10, one test: smallest is 1000 / 11 + 1 = 91, largest 100, so low is 10
// and high 1000 / 90, about 11.1.
TickRange countsFor(uint32_t numerator, uint64_t value, int tests) {
    TickRange t;
    t.tests = tests;
    // numerator div c == value  <=>  numerator / (value + 1) < c <= numerator / value
    t.smallest = numerator / (value + 1) + 1;
    if (value != 0) t.largest = numerator / value;
    t.fits = !t.largest || t.smallest <= *t.largest;
    setBounds(t, numerator);
    return t;
}

std::optional<TickRange> tickRange(const Record& r, size_t line) {
    const LineInfo& info = Lines[line];
    const Figure& f = r.figures[line];
    if (info.unit != Unit::KBytesPerSec || !f.present || f.precise) return std::nullopt;
    TickRange own = countsFor(info.numerator, f.value, info.tests);
    if (!info.composite || !own.fits) return own;
    // The sum lies between the sums of the parts' smallest and largest counts.
    uint64_t lo = 0, hi = 0;
    for (int part : info.parts) {
        if (part == 0) break;
        std::optional<TickRange> p = tickRange(r, indexOf(part));
        // A part with no largest count leaves the sum without an upper limit.
        if (!p || !p->fits || !p->largest) return own;
        lo += p->smallest;
        hi += *p->largest;
    }
    TickRange narrowed = own;
    narrowed.smallest = std::max(own.smallest, lo);
    narrowed.largest = own.largest ? std::min(*own.largest, hi) : hi;
    if (narrowed.smallest > *narrowed.largest) return own;  // the parts disagree: keep the figure's own
    setBounds(narrowed, info.numerator);
    return narrowed;
}

}  // namespace report
