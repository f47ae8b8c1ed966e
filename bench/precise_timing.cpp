// Precise timing: the switch in the environment, channel 0 of the timer chip
// set so that its count can be read, one clock reading from TickCount and
// that count together, and rates over counts of 1/1193182 s.
#include "bench/precise_timing.h"

#include "bench/result_lines.h"

namespace bench {

namespace {

constexpr char VariableName[] = "KOLVEX=";
constexpr char PreciseValue[] = "PRECISE";
// DOS keeps an environment within 32 KiB; a block without its end stops here.
constexpr uint16_t EnvironmentLimit = 0x8000;

// Channel 0, lower and upper byte, mode 2 (a count of one tick running down
// by one) or mode 3 (the BIOS's square wave, down by two, twice a tick).
constexpr uint8_t Channel0Mode2 = 0x34;
constexpr uint8_t Channel0Mode3 = 0x36;
constexpr uint8_t Channel0Latch = 0x00;

// Readings within this many counts after the count's wrap may come before
// IRQ 0 has moved TickCount (about 1.7 ms: far longer than the BIOS takes to
// serve it).
constexpr uint16_t EdgeZone = 2048;

constexpr char PreciseNotice[] = "Precise timings: 1/1193182 sec";
static_assert(sizeof PreciseNotice == sizeof PanelTexts{}.Notice, "the notice is 30 characters");

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void setChannel0(uint8_t command) {
    pc::portOut(pc::TimerControlPort, command);
    pc::portOut(pc::TimerChannel0Port, 0);  // 65536, the BIOS's divisor
    pc::portOut(pc::TimerChannel0Port, 0);
}

uint32_t nextTick(uint32_t tick) { return tick + 1 >= pc::TicksPerDay ? 0 : tick + 1; }

}  // namespace

bool preciseRequested() {
    const uint16_t seg = pc::dosEnvironmentSegment();
    uint16_t at = 0;
    // One string per pass; an empty one ends the block.
    while (at < EnvironmentLimit && pc::peek8(seg, at) != 0) {
        uint16_t i = 0;
        bool name = true;
        for (; name && VariableName[i] != 0; ++i)
            name = at + i < EnvironmentLimit && pc::peek8(seg, static_cast<uint16_t>(at + i)) == VariableName[i];
        if (name) {
            uint16_t v = static_cast<uint16_t>(at + i);
            bool value = true;
            uint16_t j = 0;
            for (; value && PreciseValue[j] != 0; ++j)
                value = v + j < EnvironmentLimit &&
                        upper(static_cast<char>(pc::peek8(seg, static_cast<uint16_t>(v + j)))) == PreciseValue[j];
            if (value && v + j < EnvironmentLimit && pc::peek8(seg, static_cast<uint16_t>(v + j)) == 0) return true;
        }
        while (at < EnvironmentLimit && pc::peek8(seg, at) != 0) ++at;
        ++at;
    }
    return false;
}

void startTimingMode(Kolvex& k) {
    if (!preciseRequested()) return;
    k.clock = TransferClock::TimerChip;
    for (size_t i = 0; i < sizeof PreciseNotice; ++i) k.panel.Notice[i] = PreciseNotice[i];
    // Mode 2 with the same divisor: the ticks keep their rate, and the count
    // tells how far into the current tick the time is.
    setChannel0(Channel0Mode2);
    k.timerSet = true;
}

void restoreTimer(Kolvex& k) {
    if (!k.timerSet) return;
    setChannel0(Channel0Mode3);
    k.timerSet = false;
}

uint16_t countsIntoTick() {
    pc::portOut(pc::TimerControlPort, Channel0Latch);
    uint16_t low = pc::portIn(pc::TimerChannel0Port);
    uint16_t high = pc::portIn(pc::TimerChannel0Port);
    // Counting down from 65536 (read as 0), reloaded at the tick.
    return static_cast<uint16_t>(0x10000 - (low | high << 8));
}

ClockReading readClock(bool* waited) {
    for (;;) {
        const uint32_t before = pc::readTickCount();
        const uint16_t counts = countsIntoTick();
        const uint32_t after = pc::readTickCount();
        if (before != after) continue;  // IRQ 0 came between: read again
        if (counts >= EdgeZone) return ClockReading{before, counts};
        // Just after the count's wrap, IRQ 0 may still be waiting to move
        // TickCount. Once the count has left the zone it has been served,
        // and TickCount tells which tick the reading belongs to.
        if (waited) *waited = true;
        uint16_t later;
        uint32_t now;
        do {
            later = countsIntoTick();
            now = pc::readTickCount();
        } while (later >= counts && later < EdgeZone && now != nextTick(nextTick(before)));
        if (later < counts) continue;  // a whole tick went by meanwhile
        // Two ticks went by and the count stayed in the zone: it does not
        // run. Time by the tick alone.
        if (later < EdgeZone) return ClockReading{now, 0};
        if (now == before) return ClockReading{before, counts};
        if (now == nextTick(before)) return ClockReading{now, counts};
    }
}

ClockReading readClockToStart() {
    // A reading that had to wait ends later than the moment it gives; the
    // work must start right after the moment taken.
    for (;;) {
        bool waited = false;
        ClockReading now = readClock(&waited);
        if (!waited) return now;
    }
}

uint64_t elapsedCounts(ClockReading from, ClockReading to) {
    uint64_t counts = static_cast<uint64_t>(elapsedTicks(from.ticks, to.ticks)) * pc::TimerCountsPerTick + to.counts;
    return counts > from.counts ? counts - from.counts : 0;
}

uint32_t countsRate(uint32_t numerator, uint64_t counts) {
    // numerator per tick, over counts of 1/65536 tick: numerator * 65536 /
    // counts, by shift and subtract (the DOS build has no 64-bit division).
    if (counts == 0) counts = 1;
    const uint64_t dividend = static_cast<uint64_t>(numerator) << 16;
    uint64_t quotient = 0;
    uint64_t remainder = 0;
    for (int bit = 63; bit >= 0; --bit) {
        remainder = (remainder << 1) | ((dividend >> bit) & 1);
        if (remainder >= counts) {
            remainder -= counts;
            quotient |= uint64_t{1} << bit;
        }
    }
    return quotient > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(quotient);
}

}  // namespace bench
