// The report file: the title and the text of the panel's first 25 rows,
// appended to Kolvex.Rpt in the current directory once per run.
#include "bench/kolvex.h"
#include "lib/runtime.h"

namespace bench {

namespace {

constexpr char ReportName[] = "Kolvex.Rpt";

// The level a write leaves: DOS's code when it failed, 103 when it wrote
// fewer bytes than asked, else 0.
uint8_t writeLevel(uint16_t handle, const void* data, uint16_t bytes) {
    const pc::DosResult written = pc::dosWrite(handle, data, bytes);
    if (written.carry) return written.errorCode();
    return written.ax != bytes ? lib::LevelShortWrite : 0;
}

// The record after the open: the title, the rows, the last line end and the
// close; the level of the first call that fails, else 0. After a failed
// write the file keeps what went before it and stays open for DOS to close.
uint8_t writeRecord(Kolvex& k) {
    uint8_t level = writeLevel(k.FileHandle, k.TitleRecord, k.titleLength);
    // The screen's characters one by one, as they stand: a full disk shows
    // at the first byte that does not fit.
    for (uint8_t row = 0; row < RecordRows && level == 0; ++row) {
        for (uint8_t col = 0; col < RecordColumns && level == 0; ++col) {
            uint16_t offset = static_cast<uint16_t>(row * lib::ScreenColumns * 2 + col * 2);
            uint8_t ch = pc::peek8(lib::TextMemory, offset);
            level = writeLevel(k.FileHandle, &ch, 1);
        }
        if (level == 0) level = writeLevel(k.FileHandle, LineEnd, 2);
    }
    if (level == 0) level = writeLevel(k.FileHandle, LineEnd, 2);
    if (level != 0) return level;
    const pc::DosResult closed = pc::dosClose(k.FileHandle);
    return closed.carry ? closed.errorCode() : 0;
}

}  // namespace

void appendReport(Kolvex& k) {
    if (k.ReportSkipped) return;
    k.CurrentFileName = ReportName;
    const pc::DosResult opened = lib::openForAppend(ReportName);
    if (opened.carry) {
        k.reportLevel = opened.errorCode();
        return;
    }
    k.FileHandle = opened.ax;
    k.reportLevel = writeRecord(k);
}

}  // namespace bench
