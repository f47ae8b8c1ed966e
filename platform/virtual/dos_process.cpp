// DOS services about the machine and the process: drive, date and time,
// verify, DTA, version, memory block, exit, PSP.
#include "platform/pc.h"
#include "platform/virtual/machine.h"

namespace vpc {

bool faultedCall(VirtualPc::Impl& m, uint8_t function, uint16_t* code) {
    unsigned occurrence = ++m.callCounts[function];
    for (const FaultPlan::CallFault& fault : m.config.faults.calls) {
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
DosDate dosGetDate() { return machine().config.date; }
DosTime dosGetTime() { return machine().config.time; }
void dosSetVerify(uint8_t on) { machine().pc.verify = on != 0; }
FarPtr dosGetDta() { return FarPtr{vpc::PspSeg, 0x80}; }

DosVersion dosGetVersion() {
    const vpc::Config& config = machine().config;
    return DosVersion{config.dosMajor, config.dosMinor};
}

DosResult dosResizeMemory(uint16_t segment, uint16_t paragraphs) {
    vpc::VirtualPc::Impl& m = machine();
    m.pc.resizeParagraphs = paragraphs;
    uint16_t code = 0;
    if (vpc::faultedCall(m, 0x4A, &code)) return DosResult{true, code};
    if (segment != vpc::PspSeg) return DosResult{true, 9};  // invalid memory block address
    if (paragraphs > vpc::TopOfMemorySeg - vpc::PspSeg) return DosResult{true, 8};  // insufficient memory
    return DosResult{false, segment};
}

void dosExit(uint8_t level) {
    machine().pc.exitLevel = level;
    throw vpc::ProgramEnd{level, false, false};
}

uint16_t dosGetPsp() { return vpc::PspSeg; }

uint16_t programParagraphs() { return vpc::ProgramParagraphs; }

}  // namespace pc
