// The capture file: only ever appended to, in one write.
#include "snap/kolsnap.h"

namespace snap {

void openCaptureFile(Kolsnap& s) {
    s.CurrentFileName = s.OutputName;
    const pc::DosResult opened = lib::openForAppend(s.OutputName);
    lib::checkDos(s.rt, opened);
    s.FileHandle = opened.ax;
}

// On a failed or short write the file stays open for DOS to close at the
// exit, keeping whatever DOS wrote.
void writeCapture(Kolsnap& s) {
    const pc::DosResult written = pc::dosWrite(s.FileHandle, s.captureBuffer, s.captureLength);
    lib::checkDos(s.rt, written);
    if (written.ax < s.captureLength) endRun(s, lib::LevelShortWrite);
    lib::checkDos(s.rt, pc::dosClose(s.FileHandle));
}

}  // namespace snap
