// The capture record: the dated header and the characters of the first ten
// rows of the active text page.
#include "snap/kolsnap.h"

namespace snap {

namespace {

bool isMonochromeMode(uint8_t mode) { return mode == 0x07 || mode == 0x56 || mode == 0x57; }

}  // namespace

void stampHeader(Kolsnap& s) {
    lib::buildDateText(s.rt);
    for (uint16_t i = 0; i < DateLength; ++i) s.header.bytes[DateSlot + i] = s.rt.DateText[i];
    lib::buildClockText(s.rt);
    for (uint16_t i = 0; i < TimeLength; ++i) s.header.bytes[TimeSlot + i] = s.rt.ClockText[i];
}

void readVideoState(Kolsnap& s) {
    s.video.mode = pc::peek8(pc::BiosDataSeg, pc::VideoModeOff);
    s.video.columns = static_cast<uint8_t>(pc::peek16(pc::BiosDataSeg, pc::ColumnsOff));
    s.video.pageSize = pc::peek16(pc::BiosDataSeg, pc::RegenSizeOff);
    s.video.activePage = pc::peek8(pc::BiosDataSeg, pc::ActivePageOff);
}

// The offset is a real-mode one: page x p beyond 64 KiB keeps its low word.
void setCaptureStart(Kolsnap& s) {
    s.CaptureStart.seg = isMonochromeMode(s.video.mode) ? pc::MonoTextSeg : pc::ColourTextSeg;
    const uint8_t page = s.video.activePage;
    s.CaptureStart.off = (page >= 1 && page <= 7) ? static_cast<uint16_t>(page * s.video.pageSize) : 0;
}

// The page size is taken as signed, so 8000h and above fail too.
void checkPageSize(Kolsnap& s) {
    const int16_t pageSize = static_cast<int16_t>(s.video.pageSize);
    if (pageSize < static_cast<int16_t>(s.video.columns * 25)) endRun(s, lib::LevelPageTooSmall);
}

// Cells are read one by one with 16-bit offsets, so rows that run past the
// end of the segment wrap to its start, as the machine's own offsets do.
void assembleCapture(Kolsnap& s) {
    uint8_t* out = s.captureBuffer;
    for (uint16_t i = 0; i < NameSlot; ++i) *out++ = static_cast<uint8_t>(s.header.bytes[i]);
    for (uint8_t i = 0; i < s.outputLength; ++i) *out++ = static_cast<uint8_t>(s.OutputName[i]);
    for (uint16_t i = NameSlot; i < HeaderLength; ++i) *out++ = static_cast<uint8_t>(s.header.bytes[i]);

    const uint16_t seg = s.CaptureStart.seg;
    uint16_t cell = s.CaptureStart.off;
    for (uint8_t row = 0; row < CapturedRows; ++row) {
        for (uint8_t col = 0; col < s.video.columns; ++col) {
            *out++ = pc::peek8(seg, cell);
            cell = static_cast<uint16_t>(cell + 2);
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    s.captureLength = static_cast<uint16_t>(out - s.captureBuffer);
}

}  // namespace snap
