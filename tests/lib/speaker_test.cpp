// Speaker signals as the port 61h values and BIOS wait intervals they ask for.
#include <gtest/gtest.h>

#include <vector>

#include "lib/runtime.h"
#include "platform/virtual/virtual_pc.h"

namespace {

using Waits = std::vector<uint16_t>;   // DX of each wait; CX must be 0
using Writes = std::vector<uint8_t>;

struct Sounded {
    Writes writes;
    Waits waits;
};

Sounded sound(uint8_t port61, const std::function<void()>& signal) {
    vpc::Config config;
    config.port61 = port61;
    vpc::VirtualPc machine{config};
    vpc::run(machine, "", [&] {
        signal();
        pc::dosExit(0);
    });
    Sounded s{machine.records.port61Writes, {}};
    for (const auto& w : machine.records.biosWaits) {
        EXPECT_EQ(w.high, 0);
        s.waits.push_back(w.low);
    }
    return s;
}

// A train as the port sees it: data bit on, wait, off, wait, per pulse.
void train(Sounded& s, uint8_t base, int pulses, uint16_t onUs, uint16_t offUs) {
    for (int i = 0; i < pulses; ++i) {
        s.writes.push_back(base | 0x02);
        s.waits.push_back(onUs);
        s.writes.push_back(base);
        s.waits.push_back(offUs);
    }
}

TEST(Speaker, WaitMicrosecondsHalvesTheCountAndDropsItsLowBit) {
    const struct {
        uint16_t count, us;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {200, 100}, {201, 100}, {8000, 4000}, {65535, 32767}};
    for (const auto& c : cases) {
        const Sounded s = sound(0x30, [&] { lib::waitMicroseconds(c.count); });
        EXPECT_EQ(s.waits, Waits{c.us}) << c.count;
        EXPECT_TRUE(s.writes.empty());
    }
}

TEST(Speaker, SignalPauseWaits30000Microseconds) {
    EXPECT_EQ(sound(0x30, lib::signalPause).waits, Waits{0x7530});
}

// Port values start from the byte read with bit 0 cleared; bits 2-7 go back
// as read, and the last write leaves bits 0 and 1 clear.
TEST(Speaker, PulseTrains) {
    const struct {
        const char* name;
        void (*signal)();
        int pulses;
        uint16_t on, off;
    } signals[] = {{"buzz", lib::buzzSignal, 50, 100, 4000}, {"tone", lib::toneSignal, 100, 400, 500}};
    for (const auto& sig : signals) {
        for (uint8_t port61 : {uint8_t{0x30}, uint8_t{0x33}, uint8_t{0xFF}, uint8_t{0x00}}) {
            SCOPED_TRACE(::testing::Message() << sig.name << " from " << int(port61));
            Sounded expected;
            train(expected, port61 & 0xFC, sig.pulses, sig.on, sig.off);
            const Sounded s = sound(port61, sig.signal);
            EXPECT_EQ(s.writes, expected.writes);
            EXPECT_EQ(s.waits, expected.waits);
            ASSERT_FALSE(s.writes.empty());
            EXPECT_EQ(s.writes.back(), port61 & 0xFC);
        }
    }
}

TEST(Speaker, WarningIsThreeTonesWithTwoPauses) {
    Sounded expected;
    train(expected, 0xB4, 100, 400, 500);
    expected.waits.push_back(30000);
    train(expected, 0xB4, 100, 400, 500);
    expected.waits.push_back(30000);
    train(expected, 0xB4, 100, 400, 500);
    // Writes and waits are recorded apart; the pauses must stand exactly
    // between the trains, which the wait list alone shows.
    const Sounded s = sound(0xB5, lib::warningSignal);
    EXPECT_EQ(s.writes, expected.writes);
    EXPECT_EQ(s.waits, expected.waits);
}

}  // namespace
