// The benchmark's run: start-up, the phases in their fixed order, the
// closing prompt and one key, then terminate with level 0. Every failure
// inside a phase goes straight to terminate and never comes back here.
#include "bench/kolvex.h"

namespace bench {

namespace {

// A full frame stack in the library ends the run through terminate.
void kolvexExit(lib::Runtime& rt, uint8_t level) {
    terminate(*static_cast<Kolvex*>(rt.program), level);
}

constexpr char ClosingPrompt[] = " Press any key to continue \x11 $";

}  // namespace

void kolvexMain(Kolvex& k) {
    k.rt.exitPath = kolvexExit;
    k.rt.program = &k;

    // Give DOS back what lies past the program (its stack and CopyTarget
    // stay inside the block).
    const uint16_t psp = pc::dosGetPsp();
    const pc::DosResult shrink = pc::dosResizeMemory(psp, pc::programParagraphs());
    if (shrink.carry) {
        terminate(k, shrink.errorCode());
    }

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
    (void)pc::dosReadKey();
    terminate(k, 0);
}

}  // namespace bench
