// The ticks behind a composite, narrowed by its parts' own figures.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "tools/report/tick_ranges.h"

namespace {

using report::Record;
using report::TickRange;

// A record holding only the figures given, by line number; tick-timed.
Record recordWith(const std::map<int, uint64_t>& figures) {
    Record r;
    for (auto [line, value] : figures) {
        report::Figure& f = r.figures[static_cast<size_t>(r.figure(line) - r.figures.data())];
        f.present = true;
        f.unit = report::Unit::KBytesPerSec;
        f.value = value;
    }
    return r;
}

// Line's sums of ticks are smallest to largest, and its rates low to high.
void expectRange(const Record& r, int line, uint64_t smallest, uint64_t largest, double low, double high) {
    std::optional<TickRange> t = report::tickRange(r, static_cast<size_t>(r.figure(line) - r.figures.data()));
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->fits);
    EXPECT_EQ(t->smallest, smallest);
    ASSERT_TRUE(t->largest);
    EXPECT_EQ(*t->largest, largest);
    EXPECT_DOUBLE_EQ(t->low, low);
    ASSERT_TRUE(t->high);
    EXPECT_DOUBLE_EQ(*t->high, high);
}

// Line 3 sums lines 1 and 2 (54600 = 18200 + 36400), line 12 lines 7 to 11
// (364000), line 13 lines 3, 6 and 12 (491400).
TEST(TickRanges, CompositeNarrowedByItsParts) {
    struct Case {
        const char* why;
        int line;
        std::map<int, uint64_t> figures;
        uint64_t smallest, largest;  // the sums of ticks that remain
        int tests;
    };
    const Case cases[] = {
        // 54600 div 362 to 364 is 150; the parts took 121 (18200 div 121 is
        // 150) and 242 ticks: the sum is 363 alone, neither end of its own.
        {"one count inside its own", 3, {{1, 150}, {2, 150}, {3, 150}}, 363, 363, 2},
        // Line 1 may have taken 181 or 182 ticks, line 2 took 182: 363 or
        // 364 of its own 362 to 364.
        {"its upper end", 3, {{1, 100}, {2, 200}, {3, 150}}, 363, 364, 2},
        // The parts' 363 lies outside 388 to 390 (54600 div 140): a record
        // not made by Kolvex, so the composite keeps its own counts.
        {"parts that disagree", 3, {{1, 150}, {2, 150}, {3, 140}}, 388, 390, 2},
        // 364000 div 16546 to 17333 is 21; lines 7 to 11 at 21 took 1655 to
        // 1733, 3310 to 3466 (twice), 6619 to 6933 and 1655 to 1733 ticks:
        // both ends narrow, to 16549 and 17331.
        {"five parts", 12, {{7, 21}, {8, 21}, {9, 21}, {10, 21}, {11, 21}, {12, 21}}, 16549, 17331, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The rates those sums allow, not those of the composite's own counts.
        const double numerator = c.line == 3 ? 54600 : 364000;
        expectRange(recordWith(c.figures), c.line, c.smallest, c.largest, numerator / static_cast<double>(c.largest),
                    numerator / static_cast<double>(c.smallest - static_cast<uint64_t>(c.tests)));
    }
}

// A part of figure 0 fits every count above its numerator, so it has no
// largest count: the composite keeps its own counts, whose sum it cannot
// bound from above.
TEST(TickRanges, CompositeWithAPartOfFigureZero) {
    struct Case {
        const char* why;
        int line;
        std::map<int, uint64_t> figures;
        uint64_t smallest, largest;
        double low, high;
    };
    const Case cases[] = {
        // 54600 div 27301 to 54600 is 1.
        {"line 3 at 1 kB/s", 3, {{1, 0}, {2, 1}, {3, 1}}, 27301, 54600, 1.0, 54600.0 / 27299},
        // 364000 div 60667 to 72800 is 5.
        {"line 12 at 5 kB/s", 12, {{7, 5}, {8, 0}, {9, 5}, {10, 10}, {11, 5}, {12, 5}}, 60667, 72800, 5.0,
         364000.0 / 60662},
        // 491400 div 245701 to 491400 is 1; its part line 3 is itself 0.
        {"line 13 at 1 kB/s", 13, {{1, 0}, {2, 0}, {3, 0}, {13, 1}}, 245701, 491400, 1.0, 491400.0 / 245692},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        expectRange(recordWith(c.figures), c.line, c.smallest, c.largest, c.low, c.high);
    }
}

}  // namespace
