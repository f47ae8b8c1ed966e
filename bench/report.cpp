// The report file: the title and the text of the panel's first 25 rows,
// appended to Kolvex.Rpt in the current directory once per run.
#include "bench/kolvex.h"
#include "lib/runtime.h"

namespace bench {

namespace {

constexpr char ReportName[] = "Kolvex.Rpt";
constexpr uint8_t ReadWrite = 2;
constexpr uint8_t FromEnd = 2;
constexpr uint8_t ReportRows = 25;
constexpr char LineEnd[2] = {'\r', '\n'};

void check(Kolvex& k, pc::DosResult result) {
    if (result.carry) terminate(k, result.errorCode());
}

void writeChecked(Kolvex& k, const void* data, uint16_t bytes) {
    pc::DosResult written = pc::dosWrite(k.FileHandle, data, bytes);
    check(k, written);
    if (written.ax != bytes) terminate(k, LevelShortWrite);
}

}  // namespace

void appendReport(Kolvex& k) {
    if (k.ReportSkipped) return;
    k.CurrentFileName = ReportName;
    pc::DosResult opened = pc::dosOpen(ReportName, ReadWrite);
    if (!opened.carry) {
        k.FileHandle = opened.ax;
        check(k, pc::dosSeek(k.FileHandle, FromEnd, 0));
    } else {
        if (!lib::openFoundNoFile(opened)) terminate(k, opened.errorCode());
        // Not there: a new file, whose create gives the reason if it fails.
        pc::DosResult created = pc::dosCreate(ReportName, 0);
        check(k, created);
        k.FileHandle = created.ax;
    }
    writeChecked(k, k.TitleRecord, k.TitleLength);
    // The screen's characters one by one, as they stand: a full disk shows
    // at the first byte that does not fit.
    for (uint8_t row = 0; row < ReportRows; ++row) {
        for (uint8_t col = 0; col < lib::ScreenColumns; ++col) {
            uint16_t offset = static_cast<uint16_t>(row * lib::ScreenColumns * 2 + col * 2);
            uint8_t ch = pc::peek8(lib::TextMemory, offset);
            writeChecked(k, &ch, 1);
        }
        writeChecked(k, LineEnd, 2);
    }
    writeChecked(k, LineEnd, 2);
    check(k, pc::dosClose(k.FileHandle));
}

}  // namespace bench
