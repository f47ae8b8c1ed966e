// Kolsnap's run: start-up, then the capture, then the one way out.
#include "snap/kolsnap.h"

namespace snap {

namespace {

// Gives DOS back the memory past the program, as a DOS program must before
// anything else; the platform knows how many paragraphs the image needs.
void shrinkMemory(Kolsnap& s) {
    lib::checkDos(s.rt, pc::dosResizeMemory(pc::dosGetPsp(), pc::programParagraphs()));
}

void checkDosVersion(Kolsnap& s) {
    if (pc::dosGetVersion().major < MinimumDosMajor) endRun(s, lib::LevelDosTooOld);
}

}  // namespace

// The library ends the run here, through the same end as every other failure.
void exitFromLibrary(lib::Runtime& rt, uint8_t level) { endRun(*static_cast<Kolsnap*>(rt.program), level); }

void endRun(Kolsnap& s, uint8_t level) {
    s.ErrorLevel = level;
    if (s.ErrorLevel != 0) pc::errorReportHook(s.ErrorLevel, ProgramName, s.CurrentFileName);
    pc::dosExit(s.ErrorLevel);
}

void kolsnapMain(Kolsnap& s) {
    shrinkMemory(s);
    checkDosVersion(s);
    takeOutputName(s);
    stampHeader(s);
    openCaptureFile(s);
    readVideoState(s);
    setCaptureStart(s);
    checkPageSize(s);
    assembleCapture(s);
    writeCapture(s);
    endRun(s, 0);
}

}  // namespace snap
