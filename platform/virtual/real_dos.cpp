// The real-DOS machines as virtual PC configurations (platform/virtual/real_dos.h).
#include "platform/virtual/real_dos.h"

#include <cstdio>
#include <string>

namespace vpc {

namespace {

// Day of the week, 0 = Sunday, of a Gregorian date.
uint8_t weekdayOf(int year, int month, int day) {
    static constexpr int Offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) --year;
    return static_cast<uint8_t>((year + year / 4 - year / 100 + year / 400 + Offsets[month - 1] + day) % 7);
}

}  // namespace

std::optional<RealDos> realDosNamed(std::string_view name) {
    if (name == "freedos") return RealDos::FreeDos;
    if (name == "msdos4") return RealDos::MsDos4;
    return std::nullopt;
}

bool configureRealDos(RealDos dos, std::string_view clock, Config& config) {
    int year, month, day, hour, minute, second;
    char rest;
    if (std::sscanf(std::string(clock).c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute,
                    &second, &rest) != 6 ||
        month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    // SeaBIOS on QEMU's PC with 16 MB.
    config.modelByte = 0xFC;
    config.equipment = 0x4227;  // one floppy, FPU, 80x25 colour, one serial port, one printer
    config.cmos[pc::CmosEquipment] = 0x07;     // a diskette drive, a colour display, a coprocessor
    config.cmos[pc::CmosExtendedLow] = 0x00;   // 15360 kB above the first megabyte
    config.cmos[pc::CmosExtendedHigh] = 0x3C;
    config.date = {static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day),
                   weekdayOf(year, month, day)};
    config.time = {static_cast<uint8_t>(hour), static_cast<uint8_t>(minute), static_cast<uint8_t>(second), 0};
    switch (dos) {
        case RealDos::FreeDos:
            config.dosMajor = 7;
            config.dosMinor = 10;
            config.writeBeyondRoom = WriteBeyondRoom::WhatFits;
            break;
        case RealDos::MsDos4:
            config.dosMajor = 6;  // as its table tells KOLVEX.EXE
            config.dosMinor = 22;
            config.writeBeyondRoom = WriteBeyondRoom::Nothing;
            break;
    }
    return true;
}

}  // namespace vpc
