// DOS's IOCTL functions 4400h and 4406h: what a handle is, and whether it
// can give a byte now. Handles 0 to 2 are the console, or handle 0 the key
// file where Config::keysFromFile says so; handles 5 and up are the files
// of platform/virtual/dos_files.cpp.
#include <sys/stat.h>

#include "platform/pc.h"
#include "platform/virtual/machine.h"

namespace {

// The console's information word as FreeDOS and MS-DOS 4.00 both give it
// (the conformance program shows it): a device (bit 7), not at its end
// (bit 6), served through INT 29h (bit 4), the console's output and input
// (bits 1 and 0), and bit 15.
constexpr uint16_t ConsoleDeviceInfo = 0x80D3;
// A file's word: its drive in bits 0 to 5, bit 6 while nothing was written
// through the handle.
constexpr uint16_t FileNotWritten = 0x0040;
constexpr uint16_t LastStandardDevice = 2;
// DOS leaves AH at 44h and gives the status in AL.
constexpr uint16_t StatusAh = 0x4400;

uint16_t fileInfo(char drive, bool written) {
    return static_cast<uint16_t>((drive - 'A') | (written ? 0 : FileNotWritten));
}

}  // namespace

namespace pc {

using vpc::machine;

DosResult dosDeviceInfo(uint16_t handle) {
    vpc::VirtualPc::Impl& m = machine();
    if (handle == StandardInput && m.config.keysFromFile) {
        return DosResult{false, fileInfo(static_cast<char>('A' + m.config.currentDrive), false)};
    }
    const auto it = m.files.find(handle);
    if (it != m.files.end()) return DosResult{false, fileInfo(it->second.drive, it->second.written)};
    if (handle <= LastStandardDevice) return DosResult{false, ConsoleDeviceInfo};
    return DosResult{true, DosError::InvalidHandle};
}

// A file is ready before its end. The console is ready while a scripted key
// waits; the host's keyboard is not looked at (the programs ask a file only).
DosResult dosInputStatus(uint16_t handle) {
    vpc::VirtualPc::Impl& m = machine();
    const auto status = [](bool ready) {
        return DosResult{false, static_cast<uint16_t>(StatusAh | (ready ? InputReady : InputNotReady))};
    };
    const auto it = m.files.find(handle);
    if (it != m.files.end()) {
        struct stat st {};
        ::fstat(it->second.fd, &st);
        return status(it->second.position < static_cast<uint64_t>(st.st_size));
    }
    if (handle <= LastStandardDevice) return status(!m.config.devices && !m.config.keys.empty());
    return DosResult{true, DosError::InvalidHandle};
}

}  // namespace pc
