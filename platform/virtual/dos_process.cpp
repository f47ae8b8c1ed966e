// DOS services about the machine and the process: drive, date and time,
// verify, DTA, version, memory block, exit, PSP.
#include <time.h>

#include <algorithm>

#include "platform/pc.h"
#include "platform/virtual/machine.h"

namespace vpc {

bool faultedCall(VirtualPc::Impl& m, uint8_t function, uint16_t* code) {
    // The count goes up before the plan is searched, so the first call is occurrence 1 and a call
    // made to fail still counts towards later occurrences.
    unsigned occurrence = ++m.callCounts[function];
    for (const FaultPlan::CallFault& fault : m.config.faults.calls) {
        // An occurrence of 0 fails every call of the function, while 2 fails only the second. The
        // first matching entry in plan order supplies the code; without a match *code is left
        // untouched.
        if (fault.function == function && (fault.occurrence == 0 || fault.occurrence == occurrence)) {
            *code = fault.code;
            return true;
        }
    }
    return false;
}

}  // namespace vpc

namespace pc {

using vpc::machine;

uint8_t dosCurrentDrive() { return machine().config.currentDrive; }
namespace {
// With the host's clock behind the ticks, DOS's date and time are the host's
// too, so that a run's start and stop times differ as they did.
bool hostClock(const vpc::Config& config) { return config.ticks.mode == vpc::TickSource::Mode::HostClock; }

tm hostNow(long* nanoseconds) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    if (nanoseconds) *nanoseconds = now.tv_nsec;
    return local;
}
}  // namespace

DosDate dosGetDate() {
    const vpc::Config& config = machine().config;
    if (!hostClock(config)) return config.date;
    tm local = hostNow(nullptr);
    // tm_year counts from 1900; the clamp moves only the year, so a host year of 1975 gives 1980
    // with month and day unchanged.
    int year = std::clamp(local.tm_year + 1900, 1980, 2099);
    return DosDate{static_cast<uint16_t>(year), static_cast<uint8_t>(local.tm_mon + 1),
                   static_cast<uint8_t>(local.tm_mday), static_cast<uint8_t>(local.tm_wday)};
}

DosTime dosGetTime() {
    const vpc::Config& config = machine().config;
    if (!hostClock(config)) return config.time;
    long ns = 0;
    tm local = hostNow(&ns);
    // tm_sec can be 60 in a leap second, hence the cap at 59. Nanoseconds become hundredths by
    // truncation: 987654321 gives 98.
    return DosTime{static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                   static_cast<uint8_t>(std::min(local.tm_sec, 59)), static_cast<uint8_t>(ns / 10000000)};
}
void dosSetVerify(uint8_t on) { machine().pc.records.verify = on != 0; }
// This is the area where run() puts the command tail, so data written through the DTA replaces the
// tail.
FarPtr dosGetDta() { return FarPtr{vpc::PspSeg, 0x80}; }

DosVersion dosGetVersion() {
    const vpc::Config& config = machine().config;
    return DosVersion{config.dosMajor, config.dosMinor};
}

DosResult dosResizeMemory(uint16_t segment, uint16_t paragraphs) {
    vpc::VirtualPc::Impl& m = machine();
    // Recorded before any check, so a refused request shows up too.
    m.pc.records.resizeParagraphs = paragraphs;
    uint16_t code = 0;
    if (vpc::faultedCall(m, 0x4A, &code)) return DosResult{true, code};
    if (segment != vpc::PspSeg) return DosResult{true, DosError::InvalidMemoryBlock};
    // The largest block is 9FC0h - 0FF0h = 8FD0h paragraphs; nothing is moved or reserved on
    // success.
    if (paragraphs > vpc::TopOfMemorySeg - vpc::PspSeg) return DosResult{true, DosError::InsufficientMemory};
    return DosResult{false, segment};
}

void dosExit(uint8_t level) {
    machine().pc.records.exitLevel = level;
    // Unwinds the program's stack to run(), which turns it into the RunResult, so this call never
    // returns.
    throw vpc::ProgramEnd{level, false, false};
}

uint16_t dosGetPsp() { return vpc::PspSeg; }

// 2000h + 800h - 0FF0h = 1810h paragraphs, which is within what dosResizeMemory grants.
uint16_t programParagraphs() { return vpc::ProgramParagraphs; }

}  // namespace pc
