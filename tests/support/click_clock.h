// Scripted clocks for Kolvex's timed tests on the virtual PC, which make
// every elapsed tick exact. Kolvex clicks the speaker as each timed test
// starts, so a clock knows where a test begins by the clicks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "platform/virtual/virtual_pc.h"

namespace testsupport {

// Sees the clicks: a change of the port-61h log since it last looked.
struct ClickWatch {
    size_t seenWrites = 0;

    // True once for each change of the log, at the first call after it.
    bool clicked(const vpc::VirtualPc& pc) {
        if (pc.records.port61Writes.size() == seenWrites) return false;
        seenWrites = pc.records.port61Writes.size();
        return true;
    }
};

// One tick per read. At the first tick read after a click the count jumps
// by the click's extra (none past the list), so a timed test lasts 2 + its
// extra ticks: its start edge is the second read after the click, its end
// edge the second read after the work. From click slowFrom on, the count
// moves once every readsPerTick reads instead (the k-th read from that
// click's first, counted from 1, returns the count of that first read plus
// k / readsPerTick, rounded down), so that the instruction-rate window runs
// many passes to a tick.
struct ClickClock {
    explicit ClickClock(std::vector<uint32_t> extrasByClick = {}) : extras(std::move(extrasByClick)) {}

    std::vector<uint32_t> extras;  // by click, 0 the first click of the run
    // Called at each click's first read, before its jump, with its number.
    std::function<void(vpc::VirtualPc&, size_t)> atClick;
    size_t slowFrom = std::numeric_limits<size_t>::max();
    uint32_t readsPerTick = 1;

    size_t clicks = 0;                 // clicks heard so far
    std::vector<uint32_t> readValues;  // the value every tick read returned, in order

    // Makes config's ticks this clock's. The clock must outlive the runs and
    // stay where it is (config's ticks hold its address).
    void install(vpc::Config& config) {
        config.ticks.mode = vpc::TickSource::Mode::Scripted;
        config.ticks.advancePerRead = 1;
        config.ticks.onRead = [this](vpc::VirtualPc& pc) {
            if (watch_.clicked(pc)) {
                if (atClick) atClick(pc, clicks);
                if (clicks < extras.size()) pc.setTickCount(pc.tickCount() + extras[clicks]);
                if (clicks == slowFrom) slowBase_ = pc.tickCount();
                ++clicks;
            }
            if (clicks > slowFrom) pc.setTickCount(slowBase_ + ++slowReads_ / readsPerTick);
            readValues.push_back(pc.tickCount());
        };
    }

private:
    ClickWatch watch_;
    uint32_t slowBase_ = 0;
    uint32_t slowReads_ = 0;
};

// The clock of a whole Kolvex run whose nine timed tests (lines 1, 2, 4, 5
// and 7 to 11, in running order) last exactly the ticks given, each 2 or
// more. The title editor's click comes first (its jump lands before line
// 1's start edge and costs nothing); lines 12, 13 and 14 click with no tick
// read between, so their clicks make one jump. From that click on a tick
// lasts 3000 reads, so that the instruction window counts passes; the DOS
// time becomes `stop` there, for the panel's stop time.
inline ClickClock wholeRunClock(const uint32_t (&ticks)[9], pc::DosTime stop) {
    ClickClock clock;
    clock.extras.push_back(0);
    for (uint32_t t : ticks) clock.extras.push_back(t - 2);
    clock.slowFrom = clock.extras.size();
    clock.readsPerTick = 3000;
    clock.atClick = [stop](vpc::VirtualPc& pc, size_t click) {
        if (click == 10) pc.config().time = stop;
    };
    return clock;
}

}  // namespace testsupport
