// The ports the programs use: the CMOS index and data ports, the system
// control port 61h (speaker data and timer-2 gate) and timer channel 0
// (count port 40h, command port 43h).
#include "platform/pc.h"
#include "platform/virtual/machine.h"

namespace {

// Channel 0's count, lower byte first, from the latch when one is held.
uint8_t readChannel0(vpc::VirtualPc::Impl& m) {
    auto& ch = m.channel0;
    uint16_t count = ch.latched ? ch.latch : m.channel0Count();
    bool low = ch.readLowNext;
    ch.readLowNext = !low;
    if (low) return static_cast<uint8_t>(count);
    ch.latched = false;
    return static_cast<uint8_t>(count >> 8);
}

void timerCommand(vpc::VirtualPc::Impl& m, uint8_t value) {
    if ((value & 0xC0) != 0) return;  // channels 1 and 2, read-back: not modelled
    auto& ch = m.channel0;
    if ((value & 0x30) == 0) {
        // Latch: the count now, held until both bytes are read.
        if (ch.latched) return;
        if (m.config.ticks.mode == vpc::TickSource::Mode::Scripted && m.config.ticks.onLatch)
            m.config.ticks.onLatch(m.pc);
        ch.latch = m.channel0Count();
        ch.latched = true;
        ch.readLowNext = true;
        return;
    }
    // A new mode, lower and upper byte access: the count follows in two writes.
    ch.mode = (value >> 1) & 0x07;
    if (ch.mode > 5) ch.mode &= 0x03;  // 6 and 7 are modes 2 and 3
    ch.lowByteNext = true;
    ch.readLowNext = true;
    ch.latched = false;
}

}  // namespace

namespace pc {

uint8_t portIn(uint16_t port) {
    vpc::VirtualPc::Impl& m = vpc::machine();
    switch (port) {
    case TimerChannel0Port:
        return readChannel0(m);
    case SpeakerPort:
        return m.port61;
    case CmosDataPort:
        return m.config.cmos[m.cmosIndex];
    default:
        return 0xFF;  // nothing answers
    }
}

void portOut(uint16_t port, uint8_t value) {
    vpc::VirtualPc::Impl& m = vpc::machine();
    switch (port) {
    case TimerChannel0Port:
        m.pc.records.timerWrites.push_back({port, value});
        m.channel0.lowByteNext = !m.channel0.lowByteNext;
        break;
    case TimerControlPort:
        m.pc.records.timerWrites.push_back({port, value});
        timerCommand(m, value);
        break;
    case SpeakerPort:
        m.port61 = value;
        m.pc.records.port61Writes.push_back(value);
        break;
    case CmosIndexPort:
        m.cmosIndex = value & 0x7F;  // bit 7 masks NMI
        break;
    case CmosDataPort:
        m.config.cmos[m.cmosIndex] = value;
        break;
    default:
        break;
    }
}

}  // namespace pc
