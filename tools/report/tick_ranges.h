// The whole ticks behind a tick-timed figure, and the range of true rates
// they allow. A figure is its line's numerator div its ticks (for a composite,
// the sum of its tests' ticks), so the counts that give exactly that figure
// can be found again from the figure. A test starts at a tick edge and ends at
// the first edge after its work: its true time lies above count - 1 and at
// most count ticks, and a composite over k tests above its sum - k.
#pragma once

#include <stdint.h>

#include <optional>
#include <vector>

#include "tools/report/report_reader.h"

namespace report {

struct TickRange {
    // The counts (for a composite, the sums of counts) that give the figure:
    // smallest to largest, every one between fitting too. No largest when
    // every count from smallest up fits (a figure of 0). None fits when a
    // figure was not made from whole ticks (a hand-made or damaged record).
    bool fits = false;
    uint64_t smallest = 0;
    std::optional<uint64_t> largest;
    int tests = 1;
    // kBytes/Sec. No high when the counts allow a time as short as one likes
    // (a test of one tick, a composite whose every test took one tick).
    double low = 0;
    std::optional<double> high;

    bool lowerBound() const { return fits && !high; }
    std::vector<uint64_t> counts() const;  // empty when none fits or there is no largest
};

// The counts that give value as numerator div count.
TickRange countsFor(uint32_t numerator, uint64_t value, int tests);

// The range of a figure of the record, line by index into Lines; nothing for
// a figure that is absent, precise or the instruction rate. A composite's
// sums are narrowed to those its tests' own figures allow, where they agree.
std::optional<TickRange> tickRange(const Record& r, size_t line);

}  // namespace report
