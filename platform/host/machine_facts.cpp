#include "platform/host/machine_facts.h"

#include <sys/sysinfo.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <system_error>

#include "platform/virtual/hardware.h"

namespace host {

std::optional<uint8_t> rowsForHeight(int height) {
    if (height >= 50) return 50;
    if (height >= 43) return 43;
    if (height >= 25) return 25;
    return std::nullopt;
}

uint16_t extendedMemoryKb(uint64_t totalBytes) {
    uint64_t kb = totalBytes / 1024;
    if (kb <= 1024) return 0;
    return static_cast<uint16_t>(std::min<uint64_t>(kb - 1024, 0xFFFF));
}

uint64_t hostMemoryBytes() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

std::map<char, std::filesystem::path> hostDrives(char** environment) {
    std::map<char, std::filesystem::path> drives;
    std::error_code ec;
    drives['C'] = std::filesystem::current_path(ec);
    static constexpr char Prefix[] = "DOS_DRIVE_";
    constexpr size_t PrefixLength = sizeof Prefix - 1;
    for (char** e = environment; e && *e; ++e) {
        const char* entry = *e;
        if (std::strncmp(entry, Prefix, PrefixLength) != 0) continue;
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(entry[PrefixLength])));
        if (letter < 'A' || letter > 'Z' || entry[PrefixLength + 1] != '=' || letter == 'C') continue;
        const char* dir = entry + PrefixLength + 2;
        if (*dir) drives[letter] = dir;
    }
    return drives;
}

void localDosClock(pc::DosDate& date, pc::DosTime& time) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    date = pc::DosDate{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint8_t>(local.tm_mon + 1),
                       static_cast<uint8_t>(local.tm_mday), static_cast<uint8_t>(local.tm_wday)};
    time = pc::DosTime{static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                       static_cast<uint8_t>(std::min(local.tm_sec, 59)),
                       static_cast<uint8_t>(now.tv_nsec / 10000000)};
}

vpc::Config hostConfig(uint8_t rows, char** environment) {
    vpc::Config config;
    config.recordFileCalls = false;
    config.dosMajor = 6;
    config.dosMinor = 22;
    config.modelByte = 0xFC;  // an AT-class machine
    // 80-column colour display (bits 4-5 = 10b) and a maths coprocessor (bit
    // 1): every x86-64 has one. No diskettes, serial, parallel or game ports
    // are offered to the program.
    config.equipment = 0x0022;
    config.cmos = {};
    // Equipment byte: colour 80-column display, coprocessor, no diskette drive.
    config.cmos[pc::CmosEquipment] = 0x22;
    uint16_t kb = extendedMemoryKb(hostMemoryBytes());
    // The BIOS's figure and the one POST found.
    config.cmos[vpc::CmosBiosExtendedLow] = config.cmos[pc::CmosExtendedLow] = static_cast<uint8_t>(kb);
    config.cmos[vpc::CmosBiosExtendedHigh] = config.cmos[pc::CmosExtendedHigh] = static_cast<uint8_t>(kb >> 8);
    config.videoMode = 3;
    config.columns = 80;
    config.rows = rows;
    // A VGA BIOS's regen size for 80 columns of this many rows, rounded up to
    // whole 256-byte pages for 25 rows as the BIOS has it (1000h).
    config.regenSize = rows == 25 ? 0x1000 : static_cast<uint16_t>(rows * 160);
    config.activePage = 0;
    config.keyboardFlags = 0;
    config.currentDrive = 2;
    config.drives = hostDrives(environment);
    config.cursor = {0, 0};
    config.ticks.mode = vpc::TickSource::Mode::HostClock;
    localDosClock(config.date, config.time);
    return config;
}

}  // namespace host
