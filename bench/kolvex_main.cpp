// The benchmark's run: start-up, the phases in their fixed order, the
// closing prompt and one key, then terminate with level 0, or with the level
// of a record that could not be written. Every other failure inside a phase
// goes straight to terminate and never comes back here.
#include "bench/kolvex.h"
#include "bench/precise_timing.h"

namespace bench {

namespace {

constexpr char ClosingPrompt[] = " Press any key to continue \x11 $";

}  // namespace

void exitFromLibrary(lib::Runtime& rt, uint8_t level) { terminate(*static_cast<Kolvex*>(rt.program), level); }

void kolvexMain(Kolvex& k) {
    // Give DOS back what lies past the program (its stack and CopyTarget
    // stay inside the block).
    const uint16_t psp = pc::dosGetPsp();
    lib::checkDos(k.rt, pc::dosResizeMemory(psp, pc::programParagraphs()));
    startTimingMode(k);

    surveySystem(k);
    editTitle(k);
    drawPanel(k);
    runDiskTests(k);
    runMemoryTests(k);
    measureInstructionRate(k);
    finishPanel(k);
    appendReport(k);

    pc::biosSetCursor(k.WorkCursor);
    pc::dosPrint(ClosingPrompt);
    startSignal();
    // After a record that could not be written the run's figures are all
    // there is: the end of redirected input ends the wait as a key does, and
    // the level stays the write's.
    if (k.reportLevel != 0) {
        waitForKeyOrEnd();
    } else {
        (void)readRunKey(k);
    }
    terminate(k, k.reportLevel);
}

}  // namespace bench
