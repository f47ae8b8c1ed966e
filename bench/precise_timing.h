// Precise timing: the KOLVEX=PRECISE switch, the timer-chip clock (TickCount
// and timer channel 0's count read as one time, in counts of 1/1193182 s),
// rates over its counts, and the timing of a transfer by the clock the run
// chose at its start.
#pragma once

#include <stdint.h>

#include "bench/kolvex.h"

namespace bench {

// ---- the switch ----------------------------------------------------------------

// KOLVEX=PRECISE (the value in any case) among the program's environment
// strings.
bool preciseRequested();
// Chooses the run's TransferClock: with precise timing asked for, the timer
// chip, its notice in the panel's footer, and channel 0 set to count
// readably (same divisor, same tick rate); otherwise the ticks, and nothing
// touched.
void startTimingMode(Kolvex& k);
// Channel 0 back as the BIOS sets it, when startTimingMode changed it.
void restoreTimer(Kolvex& k);

// ---- the timer-chip clock ------------------------------------------------------------

// One reading of the time: TickCount and the counts of channel 0 since that
// tick began (0 to 65535, 65536 a tick).
struct ClockReading {
    uint32_t ticks;
    uint16_t counts;
};

// Channel 0's counts into the current tick, latched and read.
uint16_t countsIntoTick();
// TickCount and countsIntoTick as one time, right across a tick edge: the
// reading is the moment of a latch. *waited, when given, is set when the
// reading had to wait after that moment to tell its tick.
ClockReading readClock(bool* waited);
// A reading that did not wait, for the start of an interval.
ClockReading readClockToStart();
// Counts from one reading to a later one, across the midnight restart.
uint64_t elapsedCounts(ClockReading from, ClockReading to);
// numerator (kB per tick) over counts: kB/s, as the tick figures are.
uint32_t countsRate(uint32_t numerator, uint64_t counts);

// ---- timing a transfer -----------------------------------------------------------

// The readings around a transfer: by the TimerChip clock the one right
// before it and the one right after; by the Ticks clock they stay zero,
// which elapsedCounts makes 0 counts.
struct TransferReadings {
    ClockReading from;
    ClockReading to;
};

// Runs work, the transfer. By the TimerChip clock, takes readings.from right
// before it and readings.to right after it, so that nothing but the transfer
// lies between them; by the Ticks clock, whose timed test reads the tick
// edges around it, reads nothing and leaves readings as they are.
//
// The work is one piece of code for both clocks, between one test of the
// clock before it and one after: with a path of its own per clock the
// compiler moves the work out of line, and every measured transfer gains a
// call. The clock is tested in the state, not held in a register through the
// work, which may need them all.
template <class Work>
void timeTransfer(const Kolvex& k, Work& work, TransferReadings& readings) {
    if (k.clock == TransferClock::TimerChip) readings.from = readClockToStart();
    work();
    if (k.clock == TransferClock::TimerChip) readings.to = readClock(nullptr);
}

}  // namespace bench
