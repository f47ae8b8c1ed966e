// The short click before each timed test: port 61h pulses spaced by bare
// countdown loops, so its length follows the processor's speed, not a timer.
#include "bench/kolvex.h"

namespace bench {

namespace {

// The counter is volatile so that the optimiser keeps every iteration.
void countDown(uint32_t iterations) {
    volatile uint32_t n = iterations;
    while (n != 0) {
        n = n - 1;
    }
}

}  // namespace

void startSignal() {
    for (int burst = 0; burst < 3; ++burst) {
        uint8_t value = static_cast<uint8_t>(pc::portIn(pc::SpeakerPort) & ~pc::TimerGate);
        for (int pulse = 0; pulse < 24; ++pulse) {
            value = static_cast<uint8_t>(value | pc::SpeakerData);
            pc::portOut(pc::SpeakerPort, value);
            countDown(100);
            value = static_cast<uint8_t>(value & ~pc::SpeakerData);
            pc::portOut(pc::SpeakerPort, value);
            countDown(500);
        }
        countDown(65536);
    }
}

}  // namespace bench
