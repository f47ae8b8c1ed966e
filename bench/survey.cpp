// The start-up survey: what the machine and its DOS are, into the panel's
// status texts; what terminate puts back; the screen's mode and size; the
// date, the start time and the test path.
#include "bench/kolvex.h"

namespace bench {

namespace {

constexpr uint8_t MinimumDosMajor = 6;
constexpr uint8_t ColourTextMode = 3;
constexpr uint8_t ModeKeptMemory = 0x80;
constexpr uint8_t ColourTextModeKeepMemory = ColourTextMode | ModeKeptMemory;
constexpr uint16_t BaseAndReservedKb = 640 + 256;
constexpr int16_t RegenFor43Rows = 6880;  // 1AE0h
constexpr int16_t RegenFor50Rows = 8000;  // 1F40h
constexpr uint8_t ExtraLinesFor43Rows = 18;
constexpr uint8_t ExtraLinesFor50Rows = 25;

constexpr char ProgramVersionDigits[3] = {'1', '0', 'B'};  // "1.0B" without its point

uint8_t readCmos(uint8_t reg) {
    pc::portOut(pc::CmosIndexPort, static_cast<uint8_t>(reg & 0x7F));
    return pc::portIn(pc::CmosDataPort);
}

void showDosVersion(Kolvex& k, pc::DosVersion v) {
    lib::byteToDigits(k.rt, v.major);
    k.panel.VersionText[VersionMajorAt] = k.rt.DigitText[3] == '0' ? 'v' : k.rt.DigitText[3];
    k.panel.VersionText[VersionMajorAt + 1] = k.rt.DigitText[4];
    lib::byteToDigits(k.rt, v.minor);
    k.panel.VersionText[VersionMinorAt] = k.rt.DigitText[3];
    k.panel.VersionText[VersionMinorAt + 1] = k.rt.DigitText[4];
}

void showModel(Kolvex& k, uint8_t model) {
    char* field = k.panel.SystemText + ModelFieldAt;
    const char* name = nullptr;
    switch (model) {
        case 0xFF: name = "PC"; break;
        case 0xFE: name = "XT"; break;
        case 0xFD: name = "Jr"; break;
        case 0xFC: name = "AT"; break;
    }
    if (name) {
        field[0] = name[0];
        field[1] = name[1];
    } else {
        field[0] = lib::DigitTable[model >> 4];
        field[1] = lib::DigitTable[model & 0x0F];
    }
}

bool modelIsAt(const Kolvex& k) {
    return k.panel.SystemText[ModelFieldAt] == 'A' && k.panel.SystemText[ModelFieldAt + 1] == 'T';
}

void showEquipment(Kolvex& k, uint16_t equipment) {
    char* field = k.panel.SystemText + EquipmentFieldAt;
    field[0] = (equipment & 0x1000) ? 'G' : 'g';
    field[2] = 'P';
    field[3] = static_cast<char>('0' + (equipment >> 14));
    field[5] = 'S';
    field[6] = static_cast<char>('0' + ((equipment >> 9) & 7));
    field[8] = (equipment & 0x0002) ? 'U' : 'u';
}

void showDiskettes(Kolvex& k, uint8_t cmosEquipment) {
    char* field = k.panel.SystemText + EquipmentFieldAt;
    if (cmosEquipment & 0x01) {
        field[10] = 'A';
        if (cmosEquipment & 0x40) field[11] = 'B';
    }
}

// The sum is at most 65535 + 896 = 66431: it is formed in 32 bits and shown
// whole. wordToDigits takes 16 bits, so a sum above 65535 is converted less
// 60000, whose ten-thousands digit is then always 6.
void showMemory(Kolvex& k, uint32_t sumKb) {
    if (sumKb > 0xFFFF) {
        lib::wordToDigits(k.rt, static_cast<uint16_t>(sumKb - 60000));
        k.rt.DigitText[0] = '6';
    } else {
        lib::wordToDigits(k.rt, static_cast<uint16_t>(sumKb));
    }
    char* field = k.panel.SystemText + MemoryFieldAt;
    bool leading = true;
    for (int i = 0; i < 5; ++i) {
        char d = k.rt.DigitText[i];
        if (leading && d == '0') {
            field[i] = ' ';
        } else {
            leading = false;
            field[i] = d;
        }
    }
}

// The first character after the separating blank names the test drive; it
// is taken as it comes, capitalised, and not checked.
void takeTestDrive(Kolvex& k) {
    pc::FarPtr tail = pc::dosGetDta();
    uint8_t length = pc::peek8(tail.seg, tail.off);
    if (length >= 2) {
        uint8_t ch = pc::peek8(tail.seg, static_cast<uint16_t>(tail.off + 2));
        k.panel.DriveText[TestPathAt] = static_cast<char>(ch & 0xDF);
    }
}

uint8_t extraLinesFor(int16_t regenSize) {
    if (regenSize >= RegenFor50Rows) return ExtraLinesFor50Rows;
    if (regenSize >= RegenFor43Rows) return ExtraLinesFor43Rows;
    return 0;
}

}  // namespace

void surveySystem(Kolvex& k) {
    pc::DosVersion version = pc::dosGetVersion();
    if (version.major < MinimumDosMajor) terminate(k, lib::LevelDosTooOld);
    showDosVersion(k, version);

    showModel(k, pc::peek8(pc::RomSeg, pc::ModelByteOff));

    for (int i = 0; i < 3; ++i) k.panel.DriveText[TestVersionAt + i] = ProgramVersionDigits[i];

    showEquipment(k, pc::biosEquipment());

    if (modelIsAt(k)) {
        showDiskettes(k, readCmos(pc::CmosEquipment));
        uint8_t low = readCmos(pc::CmosExtendedLow);
        uint8_t high = readCmos(pc::CmosExtendedHigh);
        showMemory(k, static_cast<uint32_t>(low | high << 8) + BaseAndReservedKb);
    }

    pc::dosSetVerify(0);

    takeTestDrive(k);

    k.SavedCursor = pc::biosGetCursor();
    k.WorkCursor = k.SavedCursor;

    // Bit 7 of the mode tells only that the last mode set kept video memory
    // (as this survey's own does): 83h is mode 3.
    if ((pc::biosGetMode() & ~ModeKeptMemory & 0xFF) == ColourTextMode) {
        pc::copyFromFar(k.mem.ScreenSaveBuffer, pc::ColourTextSeg, 0, ScreenSaveSize);
        k.ScreenSaved = true;
    }

    pc::biosSetMode(ColourTextModeKeepMemory);

    if (k.WorkCursor.row > 0) --k.WorkCursor.row;
    k.WorkCursor.col = 0;
    pc::biosSetCursor(k.WorkCursor);

    k.SavedKeyboardFlags = pc::peek16(pc::BiosDataSeg, pc::KeyboardFlagsOff);

    k.ExtraLines = extraLinesFor(static_cast<int16_t>(pc::peek16(pc::BiosDataSeg, pc::RegenSizeOff)));
    k.messagePos.row = static_cast<uint8_t>(k.messagePos.row + k.ExtraLines);

    lib::buildDateText(k.rt);
    lib::buildClockText(k.rt);

    char drive = static_cast<char>('A' + pc::dosCurrentDrive());
    k.panel.WritingMessage[WritingDriveAt] = drive;
    if (k.panel.DriveText[TestPathAt] == 'd') k.panel.DriveText[TestPathAt] = drive;

    // The path and its two trailing blanks; the zero after them ends it.
    for (int i = 0; i < 12; ++i) k.TestPath[i] = k.panel.DriveText[TestPathAt + i];
}

}  // namespace bench
