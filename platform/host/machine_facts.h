// The machine the host programs show: facts that are true of this host, in
// the form a DOS program reads them.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <map>
#include <optional>

#include "platform/virtual/virtual_pc.h"

namespace host {

// 25, 43 or 50 text rows for a terminal of this height; none when it is too
// small for the 25-row screen.
std::optional<uint8_t> rowsForHeight(int height);

// Kilobytes of memory above the first MiB, as CMOS 30h/31h hold it (at most
// FFFFh).
uint16_t extendedMemoryKb(uint64_t totalBytes);
uint64_t hostMemoryBytes();

// Drive letters and their directories: C: the current directory, and each
// DOS_DRIVE_<LETTER>=<directory> of the environment for another letter.
std::map<char, std::filesystem::path> hostDrives(char** environment);

// The DOS date and time of the host's local time now.
void localDosClock(pc::DosDate& date, pc::DosTime& time);

// The configuration of the virtual PC with this host's facts and `rows` text
// rows. Devices and keys are left to the caller.
vpc::Config hostConfig(uint8_t rows, char** environment);

}  // namespace host
