// The report file: the title and the text of the panel's first 25 rows,
// appended to Kolvex.Rpt in the current directory once per run.
#include "bench/kolvex.h"
#include "lib/runtime.h"

namespace bench {

namespace {

constexpr char ReportName[] = "Kolvex.Rpt";

void writeChecked(Kolvex& k, const void* data, uint16_t bytes) {
    pc::DosResult written = pc::dosWrite(k.FileHandle, data, bytes);
    lib::checkDos(k.rt, written);
    if (written.ax != bytes) terminate(k, lib::LevelShortWrite);
}

}  // namespace

void appendReport(Kolvex& k) {
    if (k.ReportSkipped) return;
    k.CurrentFileName = ReportName;
    k.FileHandle = lib::openForAppend(k.rt, ReportName);
    writeChecked(k, k.TitleRecord, k.TitleLength);
    // The screen's characters one by one, as they stand: a full disk shows
    // at the first byte that does not fit.
    for (uint8_t row = 0; row < RecordRows; ++row) {
        for (uint8_t col = 0; col < RecordColumns; ++col) {
            uint16_t offset = static_cast<uint16_t>(row * lib::ScreenColumns * 2 + col * 2);
            uint8_t ch = pc::peek8(lib::TextMemory, offset);
            writeChecked(k, &ch, 1);
        }
        writeChecked(k, LineEnd, 2);
    }
    writeChecked(k, LineEnd, 2);
    lib::checkDos(k.rt, pc::dosClose(k.FileHandle));
}

}  // namespace bench
