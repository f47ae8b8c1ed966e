// The ports the programs use: the CMOS index and data ports and the system
// control port 61h (speaker data and timer-2 gate).
#include "platform/pc.h"
#include "platform/virtual/machine.h"

namespace pc {

uint8_t portIn(uint16_t port) {
    vpc::VirtualPc::Impl& m = vpc::machine();
    switch (port) {
    case 0x61:
        return m.port61;
    case 0x71:
        return m.config.cmos[m.cmosIndex];
    default:
        return 0xFF;  // nothing answers
    }
}

void portOut(uint16_t port, uint8_t value) {
    vpc::VirtualPc::Impl& m = vpc::machine();
    switch (port) {
    case 0x61:
        m.port61 = value;
        m.pc.records.port61Writes.push_back(value);
        break;
    case 0x70:
        m.cmosIndex = value & 0x7F;  // bit 7 masks NMI
        break;
    case 0x71:
        m.config.cmos[m.cmosIndex] = value;
        break;
    default:
        break;
    }
}

}  // namespace pc
