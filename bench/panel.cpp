// The results panel: drawn once before the tests, finished once after them.
#include "bench/kolvex.h"
#include "bench/panel_layout.h"

namespace bench {

namespace {

uint16_t rowOffset(uint8_t row) { return lib::cellOffset({row, 0}); }

void copyRows(uint8_t row, const ScreenCell* cells, uint8_t rows) {
    pc::copyToFar(lib::TextMemory, rowOffset(row), cells, static_cast<uint16_t>(rows * RowBytes));
}

uint16_t attrOffset(uint16_t cell) { return static_cast<uint16_t>(cell * 2 + 1); }

void setAttr(uint16_t cell, uint8_t attr) { pc::poke8(lib::TextMemory, attrOffset(cell), attr); }

void blink(CellPos pos) {
    uint16_t off = static_cast<uint16_t>(lib::cellOffset(pos) + 1);
    pc::poke8(lib::TextMemory, off, static_cast<uint8_t>(pc::peek8(lib::TextMemory, off) | AttrBlink));
}

void showMessageAtMessagePos(Kolvex& k, const char* message) {
    k.WorkCursor = k.messagePos;
    pc::biosSetCursor(k.WorkCursor);
    pc::dosPrint(message);
}

// Turns every row bracketed by "»" and "«" into reverse video: the markers
// vanish (black on black) and each cell between gets its foreground as
// background. A "»" left open ends the pass at the last scanned cell.
void markerPass() {
    uint16_t cell = 0;
    while (cell < MarkerPassCells) {
        if (pc::peek8(lib::TextMemory, static_cast<uint16_t>(cell * 2)) != RightMarker) {
            ++cell;
            continue;
        }
        setAttr(cell, AttrMarker);
        for (++cell; cell < MarkerPassCells; ++cell) {
            if (pc::peek8(lib::TextMemory, static_cast<uint16_t>(cell * 2)) == LeftMarker) {
                setAttr(cell, AttrMarker);
                ++cell;
                break;
            }
            uint8_t attr = pc::peek8(lib::TextMemory, attrOffset(cell));
            setAttr(cell, static_cast<uint8_t>(attr << 4));
        }
    }
}

}  // namespace

void drawPanel(Kolvex& k) {
    uint8_t bodyRows = static_cast<uint8_t>(BodyRows + k.ExtraLines);
    copyRows(0, PanelHeaderTemplate.cells, 2);
    copyRows(FrameRowsAt, PanelFrameRow.cells, 1);
    copyRows(FrameRowsAt + 1, PanelFrameRow.cells, 1);
    for (uint8_t i = 0; i < bodyRows; ++i)
        copyRows(static_cast<uint8_t>(BodyRowsAt + i), PanelBodyRow.cells, 1);
    copyRows(static_cast<uint8_t>(FooterRowsAt + k.ExtraLines), PanelFooterTemplate.cells, 3);

    lib::drawFieldTable(k.rt, PanelFieldTable, &k, k.ExtraLines);

    // ClockText still holds the time the survey took: the program's start.
    lib::writeStringAttr(lib::cellOffset(StartTimePos), k.rt.ClockText, AttrTime);

    if (k.ReportSkipped) showMessageAtMessagePos(k, SkippedMessage);
}

void finishPanel(Kolvex& k) {
    lib::buildClockText(k.rt);
    lib::writeStringAttr(lib::cellOffset(StopTimePos), k.rt.ClockText, AttrTime);

    markerPass();

    for (uint8_t col = BlinkFirstColumn; col <= BlinkLastColumn; ++col) blink({BlinkRow, col});
    blink(DriveLetterPos);

    showMessageAtMessagePos(k, k.ReportSkipped ? SkippedMessage : k.panel.WritingMessage);
    k.WorkCursor = pc::biosGetCursor();

    lib::toneSignal();
}

}  // namespace bench
