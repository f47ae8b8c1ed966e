// The BIOS calls: INT 10h video, INT 11h equipment, INT 15h wait and the
// ErrorReportHook.
#include <cstring>

#include "platform/pc.h"
#include "platform/virtual/machine.h"

namespace pc {

using vpc::machine;

namespace {
constexpr uint32_t VideoControl = vpc::BiosData + VideoControlOff;

void fillWords(uint8_t* p, uint32_t bytes, uint16_t word) {
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        p[i] = static_cast<uint8_t>(word);
        p[i + 1] = static_cast<uint8_t>(word >> 8);
    }
}
}  // namespace

void biosSetMode(uint8_t al) {
    vpc::VirtualPc::Impl& m = machine();
    m.pc.records.modeSets.push_back(al);
    uint8_t mode = al & 0x7F;
    uint8_t* mem = m.memory->bytes;
    mem[vpc::BiosData + VideoModeOff] = mode;
    mem[VideoControl] = static_cast<uint8_t>((mem[VideoControl] & ~VideoMemoryKept) | (al & VideoMemoryKept));
    // The text geometry (columns, rows, regen size) stays that of the
    // configured screen, so a mode set keeps the rows a test chose.
    m.setCursor(CellPos{0, 0});
    if (al & 0x80) return;
    if (mode <= 3) {
        fillWords(mem + vpc::ColourText, vpc::TextMemoryBytes, 0x0720);
    } else if (mode == 7) {
        fillWords(mem + vpc::MonoText, vpc::TextMemoryBytes, 0x0720);
    } else if (mode <= 6) {
        std::memset(mem + vpc::ColourText, 0, vpc::TextMemoryBytes);
    } else {
        std::memset(mem + vpc::VideoWindow, 0, 0x10000);
    }
}

void biosSetCursorShape(uint8_t start, uint8_t end) {
    vpc::VirtualPc::Impl& m = machine();
    m.pc.records.cursorShape = vpc::Records::CursorShape{start, end};
    m.memory->bytes[vpc::BiosData + vpc::CursorEndLineOff] = end;
    m.memory->bytes[vpc::BiosData + vpc::CursorStartLineOff] = start;
}

void biosSetCursor(CellPos pos) { machine().setCursor(pos); }

CellPos biosGetCursor() { return machine().cursor(); }

uint8_t biosGetMode() {
    // As a VGA BIOS does, the mode comes back with bit 7 as the last mode set
    // gave it.
    const uint8_t* mem = machine().memory->bytes;
    return static_cast<uint8_t>(mem[vpc::BiosData + VideoModeOff] | (mem[VideoControl] & VideoMemoryKept));
}

uint16_t biosEquipment() { return static_cast<uint16_t>(machine().load(vpc::BiosData + vpc::EquipmentOff, 2)); }

void biosWait(uint16_t high, uint16_t low) {
    vpc::VirtualPc::Impl& m = machine();
    m.pc.records.biosWaits.push_back(vpc::BiosWaitCall{high, low});
    if (m.config.devices) m.config.devices->biosWait(static_cast<uint32_t>(high) << 16 | low);
}

void errorReportHook(uint8_t level, const char* programName, const char* fileName) {
    vpc::VirtualPc::Impl& m = machine();
    vpc::HookCall call{level, programName ? programName : "", std::nullopt};
    if (fileName) call.fileName = std::string(fileName);
    m.pc.records.hookCalls.push_back(std::move(call));
}

}  // namespace pc
