// ClockText (12-hour time of day) and DateText (weekday, date, year, day of
// the year) from the DOS clock and calendar, rebuilt in place.
#include "lib/runtime.h"

namespace lib {

namespace {

// Twelve month names from January, then seven weekday names from Sunday.
constexpr char NameTable[] = "JanFebMarAprMayJunJulAugSepOctNovDecSunMonTueWedThuFriSat";
constexpr int WeekdayNamesAt = 36;

// Days of a common year before the first of each month.
constexpr uint16_t DaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

void copyName(char* dst, int at) {
    dst[0] = NameTable[at];
    dst[1] = NameTable[at + 1];
    dst[2] = NameTable[at + 2];
}

}  // namespace

void buildClockText(Runtime& rt) {
    pushFrame(rt);
    const pc::DosTime t = pc::dosGetTime();
    char* text = rt.ClockText;

    byteToDigits(rt, t.hour);
    text[0] = rt.DigitText[3] == '0' ? ' ' : rt.DigitText[3];
    text[1] = rt.DigitText[4];
    byteToDigits(rt, t.minute);
    text[3] = rt.DigitText[3];
    text[4] = rt.DigitText[4];
    byteToDigits(rt, t.second);
    text[6] = rt.DigitText[3];
    text[7] = rt.DigitText[4];

    text[9] = 'a';
    if (t.hour >= 12) {
        text[9] = 'p';
        if (t.hour != 12) {
            // Twelve off the two hour characters, with a borrow from the
            // tens when the units are below 2 (hours 20 and 21).
            text[0] = static_cast<char>(text[0] - 1);
            if (text[1] < '2') {
                text[0] = static_cast<char>(text[0] - 1);
                text[1] = static_cast<char>(text[1] + 10);
            }
            text[1] = static_cast<char>(text[1] - 2);
        }
    }
    if (text[0] == '0') {
        text[0] = ' ';
    }
    popFrame(rt);
}

void buildDateText(Runtime& rt) {
    pushFrame(rt);
    const pc::DosDate d = pc::dosGetDate();
    char* text = rt.DateText;

    // DOS gives months 1-12 and weekdays 0-6; the modulo only keeps a wrong
    // value inside the tables.
    const uint8_t monthIndex = static_cast<uint8_t>((d.month + 11) % 12);
    const uint8_t weekday = static_cast<uint8_t>(d.weekday % 7);

    // Divisible by 4 is the whole leap-year rule from 1980 to 2099.
    uint16_t dayOfYear = static_cast<uint16_t>(DaysBeforeMonth[monthIndex] + d.day);
    if (d.month >= 3 && d.year % 4 == 0) {
        ++dayOfYear;
    }

    copyName(&text[0], WeekdayNamesAt + 3 * weekday);
    copyName(&text[4], 3 * monthIndex);

    byteToDigits(rt, d.day);
    text[8] = rt.DigitText[3] == '0' ? ' ' : rt.DigitText[3];
    text[9] = rt.DigitText[4];

    wordToDigits(rt, d.year);
    text[11] = rt.DigitText[1];
    text[12] = rt.DigitText[2];
    text[13] = rt.DigitText[3];
    text[14] = rt.DigitText[4];

    wordToDigits(rt, dayOfYear);
    text[16] = rt.DigitText[2];
    text[17] = rt.DigitText[3];
    text[18] = rt.DigitText[4];
    if (text[16] == '0') {
        text[16] = ' ';
        // The inner zero of 304 stays: only blanked after a blank hundreds.
        if (text[17] == '0') {
            text[17] = ' ';
        }
    }
    popFrame(rt);
}

}  // namespace lib
