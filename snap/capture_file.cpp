// The capture file: only ever appended to, in one write.
#include "snap/kolsnap.h"

namespace snap {

namespace {

constexpr uint8_t ReadWrite = 2;
constexpr uint8_t FromEnd = 2;
constexpr uint16_t NormalFile = 0;

}  // namespace

void openCaptureFile(Kolsnap& s) {
    s.CurrentFileName = s.OutputName;
    pc::DosResult r = pc::dosOpen(s.OutputName, ReadWrite);
    if (!r.carry) {
        s.FileHandle = r.ax;
        const pc::DosResult moved = pc::dosSeek(s.FileHandle, FromEnd, 0);
        if (moved.carry) endRun(s, moved.errorCode());
        return;
    }
    if (!lib::openFoundNoFile(r)) endRun(s, r.errorCode());
    // Not there: a new file, whose create gives the reason if it fails.
    r = pc::dosCreate(s.OutputName, NormalFile);
    if (r.carry) endRun(s, r.errorCode());
    s.FileHandle = r.ax;
}

// On a failed or short write the file stays open for DOS to close at the
// exit, keeping whatever DOS wrote.
void writeCapture(Kolsnap& s) {
    const pc::DosResult written = pc::dosWrite(s.FileHandle, s.CaptureBuffer, s.CaptureLength);
    if (written.carry) endRun(s, written.errorCode());
    if (written.ax < s.CaptureLength) endRun(s, ShortWriteLevel);
    const pc::DosResult closed = pc::dosClose(s.FileHandle);
    if (closed.carry) endRun(s, closed.errorCode());
}

}  // namespace snap
