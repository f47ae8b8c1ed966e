#include <gtest/gtest.h>

#include <string>

#include "lib/runtime.h"

namespace {

std::string digits(const lib::Runtime& rt) { return std::string(rt.DigitText, 5); }

TEST(Decimal, WordToDigitsWritesAllFiveWithLeadingZeros) {
    const struct {
        uint16_t value;
        const char* text;
    } cases[] = {
        {0, "00000"}, {7, "00007"}, {7264, "07264"}, {10000, "10000"},
        {12345, "12345"}, {59999, "59999"}, {65535, "65535"},
    };
    lib::Runtime rt;
    for (const auto& c : cases) {
        lib::wordToDigits(rt, c.value);
        EXPECT_EQ(digits(rt), c.text) << c.value;
        EXPECT_EQ(rt.FrameStack.top, 0);
    }
}

// The first two digits survive from the earlier word: 12345 followed by 7 gives "12007".
TEST(Decimal, ByteToDigitsWritesTheLastThreeAndKeepsTheFirstTwo) {
    const struct {
        uint16_t before;
        uint8_t value;
        const char* text;
    } cases[] = {
        {12345, 7, "12007"}, {12345, 255, "12255"}, {65535, 0, "65000"},
        {0, 99, "00099"}, {54321, 100, "54100"},
    };
    for (const auto& c : cases) {
        lib::Runtime rt;
        lib::wordToDigits(rt, c.before);
        lib::byteToDigits(rt, c.value);
        EXPECT_EQ(digits(rt), c.text) << c.before << " then " << int(c.value);
    }
}

// A new Runtime already holds "00000", so a byte can be converted without a word first.
TEST(Decimal, ByteToDigitsOnTheInitialText) {
    lib::Runtime rt;
    EXPECT_EQ(digits(rt), "00000");
    lib::byteToDigits(rt, 42);
    EXPECT_EQ(digits(rt), "00042");
}

}  // namespace
