// The results panel as data: its four cell templates, its field table and
// its fixed positions and attributes. drawPanel and finishPanel (panel.cpp)
// only copy and walk these.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "bench/kolvex.h"
#include "lib/runtime.h"

namespace bench {

struct ScreenCell {
    uint8_t ch;
    uint8_t attr;
};

constexpr uint8_t PanelColumns = lib::ScreenColumns;
constexpr uint16_t RowBytes = PanelColumns * sizeof(ScreenCell);

// Whole rows of cells, copied into text memory as they stand.
template <int Rows>
struct CellRows {
    ScreenCell cells[Rows * PanelColumns];
};

// The blank and the panel's attributes; the frame's characters are part of
// the record's layout (bench/report_record.h).
constexpr uint8_t Blank = 0x20;

constexpr uint8_t AttrTitleRow = 0x03;
constexpr uint8_t AttrFrame = 0x19;
constexpr uint8_t AttrPanel = 0x13;
constexpr uint8_t AttrBody = 0x17;
constexpr uint8_t AttrMessageRow = 0x07;
constexpr uint8_t AttrStatusRow = 0x30;
constexpr uint8_t AttrTime = 0x07;
constexpr uint8_t AttrMarker = 0x00;
constexpr uint8_t AttrBlink = 0x80;

namespace layout {

constexpr void fillRow(ScreenCell* row, uint8_t ch, uint8_t attr) {
    for (int c = 0; c < PanelColumns; ++c) row[c] = {ch, attr};
}

constexpr void frameRow(ScreenCell* row, uint8_t left, uint8_t middle, uint8_t right) {
    fillRow(row, middle, AttrFrame);
    row[0].ch = left;
    row[PanelColumns - 1].ch = right;
}

constexpr CellRows<2> header() {
    CellRows<2> t{};
    fillRow(t.cells, Blank, AttrTitleRow);
    frameRow(t.cells + PanelColumns, FrameTopLeft, FrameDouble, FrameTopRight);
    return t;
}

constexpr CellRows<1> frame() {
    CellRows<1> t{};
    fillRow(t.cells, Blank, AttrPanel);
    t.cells[0] = {FrameSide, AttrFrame};
    t.cells[PanelColumns - 1] = {FrameSide, AttrFrame};
    return t;
}

// The body's middle 57 cells are the cells a result line covers.
constexpr CellRows<1> body() {
    CellRows<1> t = frame();
    for (int c = 10; c <= 66; ++c) t.cells[c].attr = AttrBody;
    return t;
}

constexpr CellRows<3> footer() {
    CellRows<3> t{};
    frameRow(t.cells, FrameBottomLeft, FrameDouble, FrameBottomRight);
    fillRow(t.cells + PanelColumns, Blank, AttrMessageRow);
    fillRow(t.cells + 2 * PanelColumns, Blank, AttrStatusRow);
    return t;
}

}  // namespace layout

constexpr CellRows<2> PanelHeaderTemplate = layout::header();
constexpr CellRows<1> PanelFrameRow = layout::frame();
constexpr CellRows<1> PanelBodyRow = layout::body();
constexpr CellRows<3> PanelFooterTemplate = layout::footer();

// Rows of the panel before the move by ExtraLines.
constexpr uint8_t FrameRowsAt = 2;  // rows 2 and 3
constexpr uint8_t BodyRowsAt = 4;
constexpr uint8_t BodyRows = lib::FirstShiftedRow - BodyRowsAt;  // 18, plus ExtraLines
constexpr uint8_t FooterRowsAt = FooterRow;

// The cells finishPanel makes blink: the figure of the BUS composite line
// and the test drive letter.
constexpr uint8_t BlinkRow = 20;
constexpr uint8_t BlinkFirstColumn = 47;
constexpr uint8_t BlinkLastColumn = 55;

// The marker pass looks at the first 25 rows only, whatever the screen has.
constexpr uint16_t MarkerPassCells = 25 * PanelColumns;

constexpr char SkippedMessage[] = "\x10 Report output skipped ...$";

// Field texts are offsets into the Kolvex state, so that the table stays
// constant while the survey fills the texts in place. Kolvex holds a
// reference, which makes it non-standard-layout; GCC gives offsetof its plain
// meaning for any class without virtual bases.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr uint16_t textAt(size_t offset, int index = 0) {
    return static_cast<uint16_t>(offset + index);
}
constexpr uint8_t plain(int count) { return static_cast<uint8_t>(count); }
constexpr uint8_t bright(int count) { return static_cast<uint8_t>(count | lib::FieldHighlight); }
// A field showing the text at offset where the panel places it.
constexpr lib::FieldRecord field(CellPos pos, size_t offset, uint8_t length) {
    return {pos.row, pos.col, textAt(offset), length};
}
// count characters from at of a text that stands at pos, brightened.
constexpr lib::FieldRecord brightPart(CellPos pos, size_t offset, int at, int count) {
    return {pos.row, static_cast<uint8_t>(pos.col + at), textAt(offset, at), bright(count)};
}

constexpr lib::FieldRecord PanelFieldTable[] = {
    field(TitleBarPos, offsetof(Kolvex, panel.TitleBar), bright(67)),
    field(DriveTextPos, offsetof(Kolvex, panel.DriveText), plain(66)),
    brightPart(DriveTextPos, offsetof(Kolvex, panel.DriveText), TestPathAt, 2),
    brightPart(DriveTextPos, offsetof(Kolvex, panel.DriveText), AlgorithmBlocksAt, AlgorithmBlocksLength),
    field(SystemTextPos, offsetof(Kolvex, panel.SystemText), plain(62)),
    brightPart(SystemTextPos, offsetof(Kolvex, panel.SystemText), ModelFieldAt, ModelFieldLength),
    brightPart(SystemTextPos, offsetof(Kolvex, panel.SystemText), MemoryFieldAt, MemoryFieldLength),
    brightPart(SystemTextPos, offsetof(Kolvex, panel.SystemText), EquipmentFieldAt, EquipmentFieldLength),
    brightPart(SystemTextPos, offsetof(Kolvex, panel.SystemText), VerifyFieldAt, VerifyFieldLength),
    {7, 8, textAt(offsetof(Kolvex, panel.RightMarker)), bright(1)},
    {11, 8, textAt(offsetof(Kolvex, panel.RightMarker)), bright(1)},
    {18, 8, textAt(offsetof(Kolvex, panel.RightMarker)), bright(1)},
    {20, 8, textAt(offsetof(Kolvex, panel.RightMarker)), bright(1)},
    field(StartLabelPos, offsetof(Kolvex, panel.StartLabel), plain(5)),
    {7, 68, textAt(offsetof(Kolvex, panel.LeftMarker)), bright(1)},
    {11, 68, textAt(offsetof(Kolvex, panel.LeftMarker)), bright(1)},
    {18, 68, textAt(offsetof(Kolvex, panel.LeftMarker)), bright(1)},
    {20, 68, textAt(offsetof(Kolvex, panel.LeftMarker)), bright(1)},
    field(StopLabelPos, offsetof(Kolvex, panel.StopLabel), plain(4)),
    field(VersionTextPos, offsetof(Kolvex, panel.VersionText), plain(24)),
    field(NoticePos, offsetof(Kolvex, panel.Notice), plain(30)),
    field(DateTextPos, offsetof(Kolvex, rt.DateText), plain(DateTextLength)),
    {lib::FieldTableEnd, 0, 0, 0},
};
#pragma GCC diagnostic pop

static_assert(sizeof(PanelFieldTable) / sizeof(PanelFieldTable[0]) == 23);
static_assert(sizeof(PanelTexts{}.TitleBar) == 67 + 1);
static_assert(sizeof(PanelTexts{}.Notice) == 30 + 1);
static_assert(sizeof(Kolvex) <= 0xFFFF, "field texts are 16-bit offsets");

}  // namespace bench
