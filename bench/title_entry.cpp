// Title entry: the banner, then a one-line title edited in place on the
// screen. The screen is the title's only store until Enter builds the
// TitleRecord from it.
#include "bench/kolvex.h"

namespace bench {

namespace {

constexpr char BannerText[] =
    "Qorv {tm}  Tervalinq  Version 1.0B\r\n"
    "Measures DOS disk, memory and video transfer rates in kB per second.\r\n"
    "\n"
    "\x10 Describe System Make/Model, CPU type & MHz, Drive C: Seek mSec & Bytes, etc. \x11\r\n"
    "  Press ESC to BYPASS Input & Report options, else type TITLE then press ENTER\r\n"
    "   Use Home, End, Backspace and Cursor Left or Right to EDIT Title description\r\n"
    "\n"
    "? $";

constexpr uint8_t BlockCursorStart = 0;
constexpr uint8_t BlockCursorEnd = 13;
constexpr uint8_t AttrPromptLine = 0x1B;
constexpr uint8_t AttrTitle = 0x07;
constexpr uint8_t PromptLineAbove = 3;  // line 5 of the banner, three rows above the prompt
constexpr uint8_t LastColumn = lib::ScreenColumns - 1;
constexpr uint8_t LinearNextRow = lib::ScreenColumns;  // linear column of the next row's column 0
constexpr uint8_t TabWidth = 4;
constexpr uint8_t LastTabColumn = 75;

constexpr uint8_t KeyEscape = 0x1B;
constexpr uint8_t KeyBackspace = 0x08;
constexpr uint8_t KeyTab = 0x09;
constexpr uint8_t KeyEnter = 0x0D;
constexpr uint8_t KeyExtended = 0x00;
constexpr uint8_t ScanLeft = 0x4B;
constexpr uint8_t ScanRight = 0x4D;
constexpr uint8_t ScanHome = 0x47;
constexpr uint8_t ScanEnd = 0x4F;

// 78 blanks: the title row from the start column to its end.
struct Blanks {
    char text[79];
    constexpr Blanks() : text() {
        for (int i = 0; i < 78; ++i) text[i] = ' ';
        text[78] = 0;
    }
};
constexpr Blanks TitleBlanks;

bool titleEmpty(const Kolvex& k) { return k.TitleEnd == k.TitleStart.col; }

uint8_t lastScreenRow(const Kolvex& k) { return static_cast<uint8_t>(24 + k.ExtraLines); }

uint8_t linearColumn(const Kolvex& k, CellPos pos) {
    return pos.row == k.TitleStart.row ? pos.col : static_cast<uint8_t>(pos.col + LinearNextRow);
}

void highlightPromptLine(const Kolvex& k) {
    if (k.TitleStart.row < PromptLineAbove) return;
    uint16_t off = lib::cellOffset({static_cast<uint8_t>(k.TitleStart.row - PromptLineAbove), k.TitleStart.col});
    for (uint16_t i = 0; i < lib::ScreenColumns; ++i)
        pc::poke8(lib::TextMemory, static_cast<uint16_t>(off + 2 * i + 1), AttrPromptLine);
}

void resetTitle(Kolvex& k) {
    k.TitleEnd = k.TitleStart.col;
    k.WorkCursor = k.TitleStart;
    lib::writeStringAttr(lib::cellOffset(k.TitleStart), TitleBlanks.text, AttrTitle);
}

void buildTitleRecord(Kolvex& k) {
    uint16_t off = lib::cellOffset({k.TitleStart.row, 0});
    uint8_t cells = static_cast<uint8_t>(k.TitleEnd + 1);
    for (uint8_t i = 0; i < cells; ++i)
        k.TitleRecord[i] = pc::peek8(lib::TextMemory, static_cast<uint16_t>(off + 2 * i));
    k.TitleRecord[cells] = 0x0D;
    k.TitleRecord[cells + 1] = 0x0A;
    k.TitleRecord[cells + 2] = 0x0D;
    k.TitleRecord[cells + 3] = 0x0A;
    k.titleLength = static_cast<uint8_t>(k.TitleEnd + 5);
}

void backspace(Kolvex& k) {
    if (titleEmpty(k) || k.WorkCursor.col == 0) {
        lib::buzzSignal();
        return;
    }
    --k.WorkCursor.col;
    pc::biosSetCursor(k.WorkCursor);
    pc::dosPutChar(' ');
    if (k.TitleEnd - 1 == linearColumn(k, k.WorkCursor)) --k.TitleEnd;
}

void tab(Kolvex& k) {
    if (k.WorkCursor.col > LastTabColumn) {
        lib::buzzSignal();
        return;
    }
    k.WorkCursor.col = static_cast<uint8_t>(k.WorkCursor.col + TabWidth);
}

// Left at the top row's column 0 and Right at the last row's column 79 have
// no cell to go to: they are refused like any other key the editor rejects.
void left(Kolvex& k) {
    if (titleEmpty(k) || (k.WorkCursor.col == 0 && k.WorkCursor.row == 0)) {
        lib::buzzSignal();
        return;
    }
    if (k.WorkCursor.col > 0) {
        --k.WorkCursor.col;
    } else {
        --k.WorkCursor.row;
        k.WorkCursor.col = LastColumn;
    }
}

void right(Kolvex& k) {
    if (k.TitleEnd >= TitleEndMax || (k.WorkCursor.col == LastColumn && k.WorkCursor.row >= lastScreenRow(k))) {
        lib::buzzSignal();
        return;
    }
    if (k.WorkCursor.col < LastColumn) {
        ++k.WorkCursor.col;
    } else {
        ++k.WorkCursor.row;
        k.WorkCursor.col = k.TitleStart.col;
    }
}

void extendedKey(Kolvex& k) {
    switch (readRunKey(k)) {
        case ScanLeft: left(k); break;
        case ScanRight: right(k); break;
        case ScanHome: k.WorkCursor = k.TitleStart; break;
        case ScanEnd: moveToTitleEnd(k); break;
        default: lib::buzzSignal(); break;
    }
}

// The console acts on whatever code it is given (a bell, a line feed, a
// scroll at the last row); only where the cursor ends up counts.
void typeCharacter(Kolvex& k, uint8_t ch) {
    if (k.TitleEnd >= TitleEndMax) {
        lib::buzzSignal();
        return;
    }
    pc::dosPutChar(ch);
    k.WorkCursor = pc::biosGetCursor();
    uint8_t linear;
    if (k.WorkCursor.row == k.TitleStart.row) {
        linear = k.WorkCursor.col;
    } else if (k.TitleStart.row < lastScreenRow(k)) {
        k.WorkCursor.row = static_cast<uint8_t>(k.TitleStart.row + 1);
        linear = static_cast<uint8_t>(k.WorkCursor.col + LinearNextRow);
    } else {
        // A title on the last row has no row below it: the cursor stays
        // where the console put it and the title does not grow.
        return;
    }
    if (linear <= TitleEndMax && linear > k.TitleEnd) k.TitleEnd = linear;
}

}  // namespace

void moveToTitleEnd(Kolvex& k) {
    if (k.TitleEnd < LinearNextRow)
        k.WorkCursor = {k.TitleStart.row, k.TitleEnd};
    else
        k.WorkCursor = {static_cast<uint8_t>(k.TitleStart.row + 1), static_cast<uint8_t>(k.TitleEnd - LinearNextRow)};
}

void editTitle(Kolvex& k) {
    pc::biosSetCursorShape(BlockCursorStart, BlockCursorEnd);
    pc::dosPrint(BannerText);
    k.TitleStart = pc::biosGetCursor();
    k.WorkCursor = k.TitleStart;
    highlightPromptLine(k);
    startSignal();
    resetTitle(k);

    for (;;) {
        pc::biosSetCursor(k.WorkCursor);
        uint8_t key = readRunKey(k);
        switch (key) {
            case KeyEscape:
                if (titleEmpty(k)) {
                    k.ReportSkipped = true;
                    return;
                }
                resetTitle(k);
                break;
            case KeyBackspace: backspace(k); break;
            case KeyTab: tab(k); break;
            case KeyEnter:
                if (titleEmpty(k))
                    k.ReportSkipped = true;
                else
                    buildTitleRecord(k);
                return;
            case KeyExtended: extendedKey(k); break;
            default: typeCharacter(k, key); break;
        }
    }
}

}  // namespace bench
