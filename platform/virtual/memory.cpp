// Far memory, TickCount and CopyTarget on the virtual PC.
#include <chrono>

#include "platform/pc.h"
#include "platform/virtual/machine.h"

namespace pc {

using vpc::linear;
using vpc::machine;

uint8_t peek8(uint16_t seg, uint16_t off) { return static_cast<uint8_t>(machine().load(linear(seg, off), 1)); }
// Only the first byte's address comes from seg:off; the second is the next linear byte, so a word
// at offset FFFFh does not wrap to offset 0. The low byte comes first.
uint16_t peek16(uint16_t seg, uint16_t off) { return static_cast<uint16_t>(machine().load(linear(seg, off), 2)); }
uint32_t peek32(uint16_t seg, uint16_t off) { return machine().load(linear(seg, off), 4); }
void poke8(uint16_t seg, uint16_t off, uint8_t value) { machine().store(linear(seg, off), 1, value); }
void poke16(uint16_t seg, uint16_t off, uint16_t value) { machine().store(linear(seg, off), 2, value); }
void poke32(uint16_t seg, uint16_t off, uint32_t value) { machine().store(linear(seg, off), 4, value); }

void copyFromFar(void* dst, uint16_t seg, uint16_t off, uint16_t bytes) {
    // A range that runs past the PC's memory aborts the process instead of returning an error.
    machine().loadBlock(linear(seg, off), dst, bytes);
}

void copyToFar(uint16_t seg, uint16_t off, const void* src, uint16_t bytes) {
    machine().storeBlock(linear(seg, off), src, bytes);
}

uint32_t readTickCount() {
    vpc::VirtualPc::Impl& m = machine();
    const vpc::TickSource& source = m.config.ticks;
    if (m.config.devices) {
        // Let the host draw now and then while a test runs, never so often
        // that it slows a measurement.
        auto now = std::chrono::steady_clock::now();
        if (now - m.lastPoll >= std::chrono::milliseconds(30)) {
            m.lastPoll = now;
            m.config.devices->poll();
        }
    }
    // With a live source the tick thread moves the word, so reading it changes nothing.
    if (source.mode != vpc::TickSource::Mode::Scripted) return m.tick().load(std::memory_order_relaxed);
    // Called before the load, so a count the callback sets is the one this read returns.
    if (source.onRead) source.onRead(m.pc);
    uint32_t value = m.tick().load(std::memory_order_relaxed);
    // The plain sum stands only for a count already at or past TicksPerDay, which is not wrapped.
    // Below that, the sum is taken in 64 bits so that a large advance cannot overflow before the
    // modulo.
    uint32_t next = value + source.advancePerRead;
    // The BIOS restarts the count at midnight.
    if (value < TicksPerDay) next = static_cast<uint32_t>((static_cast<uint64_t>(value) + source.advancePerRead) % TicksPerDay);
    // The caller gets the count from before the advance: with an advance of 1, a read at
    // TicksPerDay - 1 returns that and leaves 0 for the next.
    m.tick().store(next, std::memory_order_relaxed);
    return value;
}

FarPtr copyTarget() { return FarPtr{vpc::CopyTargetSeg, 0}; }

}  // namespace pc
