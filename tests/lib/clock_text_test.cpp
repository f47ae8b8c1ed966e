// ClockText and DateText from the DOS clock and calendar of the virtual PC.
#include <gtest/gtest.h>

#include <string>

#include "lib/runtime.h"
#include "platform/virtual/virtual_pc.h"

namespace {

// Installed as rt.exitPath, so a routine that leaves through the exit path ends the virtual PC's
// run with its own level instead of 0.
void endRun(lib::Runtime&, uint8_t level) { pc::dosExit(level); }

// Runs a text builder on a machine set to the given time or date.
void build(lib::Runtime& rt, const vpc::Config& config, void (*builder)(lib::Runtime&)) {
    vpc::VirtualPc machine{config};
    rt.exitPath = endRun;
    const auto result = vpc::run(machine, "", [&] {
        builder(rt);
        pc::dosExit(0);
    });
    EXPECT_EQ(result.level, 0);
    EXPECT_EQ(rt.FrameStack.top, 0);
}

std::string clockAt(uint8_t hour, uint8_t minute, uint8_t second) {
    vpc::Config config;
    // The hundredths are set to 99 and appear in none of the expected texts.
    config.time = {hour, minute, second, 99};
    lib::Runtime rt;
    build(rt, config, lib::buildClockText);
    // The text is 11 characters, as in "10:10:10 am", and byte 11 must be its NUL.
    EXPECT_EQ(rt.ClockText[11], 0);
    return std::string(rt.ClockText, 11);
}

std::string dateOf(uint16_t year, uint8_t month, uint8_t day, uint8_t weekday) {
    vpc::Config config;
    config.date = {year, month, day, weekday};
    lib::Runtime rt;
    build(rt, config, lib::buildDateText);
    return std::string(rt.DateText, 19);
}

// Hours 20 and 21 are the cases where subtracting 12 borrows from the tens: 20 gives 8 and 21
// gives 9. Midnight stays hour 0, noon stays 12, and an hour below 10 has a blank in front.
TEST(ClockText, TwelveHourClockWithTheBorrowForTwentyAndTwentyOne) {
    const struct {
        uint8_t h, m, s;
        const char* text;
    } cases[] = {
        {0, 7, 3, " 0:07:03 am"},   {1, 0, 0, " 1:00:00 am"},   {9, 5, 1, " 9:05:01 am"},
        {10, 10, 10, "10:10:10 am"}, {11, 59, 59, "11:59:59 am"}, {12, 0, 0, "12:00:00 pm"},
        {13, 5, 9, " 1:05:09 pm"},   {19, 0, 0, " 7:00:00 pm"},   {20, 0, 0, " 8:00:00 pm"},
        {21, 30, 0, " 9:30:00 pm"},  {22, 1, 2, "10:01:02 pm"},   {23, 59, 9, "11:59:09 pm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clockAt(c.h, c.m, c.s), c.text) << int(c.h) << ":" << int(c.m) << ":" << int(c.s);
    }
}

// The same rt goes through both builds: "11:04:05 pm" must become " 8:00:00 am", with the tens
// digit blanked and no character of the first text left over.
TEST(ClockText, RebuildingKeepsTheFixedCharacters) {
    vpc::Config config;
    config.time = {23, 4, 5, 0};
    lib::Runtime rt;
    build(rt, config, lib::buildClockText);
    config.time = {8, 0, 0, 0};
    build(rt, config, lib::buildClockText);
    // The explicit length of 12 takes the closing NUL into the comparison.
    EXPECT_EQ(std::string(rt.ClockText, 12), std::string(" 8:00:00 am\0", 12));
}

// The last field is the day of the year, blank-padded to three places. 1 March is 31 + 29 + 1 = 61
// in 2024 but 60 in 2025, and the year 2000 counts as a leap year with 366 days.
TEST(DateText, WeekdayDateYearAndBlankedDayOfYear) {
    const struct {
        uint16_t year;
        uint8_t month, day, weekday;
        const char* text;
    } cases[] = {
        {2024, 2, 29, 4, "Thu Feb 29 2024  60"},
        {2024, 3, 1, 5, "Fri Mar  1 2024  61"},
        {2025, 3, 1, 6, "Sat Mar  1 2025  60"},
        {2024, 12, 31, 2, "Tue Dec 31 2024 366"},
        {2000, 12, 31, 0, "Sun Dec 31 2000 366"},
        {2023, 12, 31, 0, "Sun Dec 31 2023 365"},
        {2024, 1, 5, 5, "Fri Jan  5 2024   5"},
        {2024, 10, 30, 3, "Wed Oct 30 2024 304"},
        {1980, 1, 1, 2, "Tue Jan  1 1980   1"},
        {2099, 4, 10, 5, "Fri Apr 10 2099 100"},
        {2024, 4, 9, 2, "Tue Apr  9 2024 100"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dateOf(c.year, c.month, c.day, c.weekday), c.text)
            << c.year << "-" << int(c.month) << "-" << int(c.day);
    }
}

}  // namespace
