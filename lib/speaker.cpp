// Speaker signals: pulse trains on port 61h timed by the BIOS wait
// (INT 15h function 86h). The timer-2 gate stays off so that only the data
// bit moves the speaker; the other bits go back as read.
#include "lib/runtime.h"

namespace lib {

namespace {

void pulseTrain(uint16_t pulses, uint16_t on, uint16_t off) {
    uint8_t value = static_cast<uint8_t>(pc::portIn(pc::SpeakerPort) & ~pc::TimerGate);
    for (uint16_t i = 0; i < pulses; ++i) {
        value = static_cast<uint8_t>(value | pc::SpeakerData);
        pc::portOut(pc::SpeakerPort, value);
        waitMicroseconds(on);
        value = static_cast<uint8_t>(value & ~pc::SpeakerData);
        pc::portOut(pc::SpeakerPort, value);
        waitMicroseconds(off);
    }
}

}  // namespace

// The count is in half microseconds; its low bit is dropped. Whether the
// BIOS has the service (carry) is not examined.
void waitMicroseconds(uint16_t halfMicroseconds) {
    pc::biosWait(0, static_cast<uint16_t>(halfMicroseconds / 2));
}

void signalPause() {
    pc::biosWait(0, 0x7530);  // 30000 us
}

void buzzSignal() {
    pulseTrain(50, 200, 8000);  // about 244 Hz for 205 ms
}

void toneSignal() {
    pulseTrain(100, 800, 1000);  // about 1111 Hz for 90 ms
}

void warningSignal() {
    toneSignal();
    signalPause();
    toneSignal();
    signalPause();
    toneSignal();
}

}  // namespace lib
