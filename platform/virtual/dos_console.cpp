// DOS console input and output: functions 02h, 08h and 09h, over the BIOS
// teletype of page 0 as DOS's CON device drives it.
#include <cstring>

#include "platform/pc.h"
#include "platform/virtual/machine.h"

namespace vpc {

namespace {
constexpr uint8_t Blank = 0x20;
constexpr uint8_t CtrlC = 0x03;
}  // namespace

// Rows 1 to the last move up one; the new last row is blanks in attr.
void VirtualPc::Impl::scrollUp(uint8_t attr) {
    uint8_t* text = memory->bytes + ColourText;
    const uint32_t rowBytes = ScreenColumns * 2;
    const uint32_t last = rows() - 1u;
    std::memmove(text, text + rowBytes, last * rowBytes);
    for (uint32_t i = 0; i < rowBytes; i += 2) {
        text[last * rowBytes + i] = Blank;
        text[last * rowBytes + i + 1] = attr;
    }
}

// One character as INT 10h function 0Eh writes it: a printable byte takes
// the cell at the cursor and keeps its attribute. Scrolling fills the new row
// with the attribute of the cell the cursor stands on when the scroll comes.
// Like that BIOS, a cursor placed below the last row writes there and moves
// further down without scrolling; only cells inside text memory are written.
void VirtualPc::Impl::teletype(uint8_t ch) {
    CellPos pos = cursor();
    const uint8_t last = static_cast<uint8_t>(rows() - 1);
    if (pos.col >= ScreenColumns) pos.col = ScreenColumns - 1;
    uint8_t* text = memory->bytes + ColourText;
    const uint32_t cell = (static_cast<uint32_t>(pos.row) * ScreenColumns + pos.col) * 2;
    const bool onScreenMemory = cell < TextMemoryBytes;
    auto lineFeed = [&] {
        if (pos.row == last) {
            scrollUp(text[(static_cast<uint32_t>(pos.row) * ScreenColumns + pos.col) * 2 + 1]);
        } else if (pos.row < 0xFF) {
            ++pos.row;
        }
    };
    switch (ch) {
    case 0x07:
        ++pc.records.bells;
        if (config.devices) config.devices->bell();
        break;
    case 0x08:
        if (pos.col > 0) --pos.col;
        break;
    case 0x0A:
        lineFeed();
        break;
    case 0x0D:
        pos.col = 0;
        break;
    default:
        if (onScreenMemory) text[cell] = ch;
        if (++pos.col == ScreenColumns) {
            pos.col = 0;
            lineFeed();
        }
        break;
    }
    setCursor(pos);
}

void VirtualPc::Impl::consoleWritten() {
    if (config.devices) config.devices->consoleWritten();
}

}  // namespace vpc

namespace pc {

using vpc::machine;

void dosPutChar(uint8_t ch) {
    vpc::VirtualPc::Impl& m = machine();
    m.teletype(ch);
    m.consoleWritten();
}

void dosPrint(const char* text) {
    vpc::VirtualPc::Impl& m = machine();
    for (const char* p = text; *p != '$'; ++p) m.teletype(static_cast<uint8_t>(*p));
    m.consoleWritten();
}

uint8_t dosReadKey() {
    vpc::VirtualPc::Impl& m = machine();
    vpc::Config& config = m.config;
    if (config.devices) config.devices->keyWait();
    int key = -1;
    if (config.devices) {
        key = config.devices->readKey();
    } else if (!config.keys.empty()) {
        key = config.keys.front();
        config.keys.pop_front();
    }
    if (key < 0) throw vpc::ProgramEnd{config.inputEndLevel, true, false};
    auto byte = static_cast<uint8_t>(key);
    bool scanCode = m.scanCodeNext;
    m.scanCodeNext = !scanCode && byte == 0x00;
    if (!scanCode && byte == vpc::CtrlC) {
        // DOS's own Ctrl-C handling: it echoes ^C and ends the program.
        for (uint8_t c : {uint8_t('^'), uint8_t('C'), uint8_t('\r'), uint8_t('\n')}) m.teletype(c);
        m.consoleWritten();
        throw vpc::ProgramEnd{config.inputEndLevel, false, true};
    }
    return byte;
}

void dosWaitForKey() {
    try {
        (void)dosReadKey();
    } catch (const vpc::ProgramEnd& end) {
        if (!end.inputEnded) throw;  // a Ctrl-C still breaks the run off
    }
}

}  // namespace pc
