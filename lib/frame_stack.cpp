// The routine frame stack: a bounded nesting guard around the library's
// longer routines. Each guarded routine records its entry registers in the
// next of 28 frames; the word after the last frame is FFFFh, so the word at
// the top reads FFFFh exactly when every frame is taken.
#include "lib/runtime.h"

namespace lib {

void exitProgram(Runtime& rt, uint8_t level) {
    if (rt.exitPath != nullptr) {
        rt.exitPath(rt, level);
    }
    // An exit path that came back (or none set) must still end the run.
    pc::dosExit(level);
}

void pushFrame(Runtime& rt, uint16_t ax, uint16_t cx, uint16_t dx, uint16_t bx) {
    FrameStack& fs = rt.FrameStack;
    if (fs.words[fs.top] == FrameSentinel) {
        // Full: the refused entry writes nothing.
        exitProgram(rt, LevelFrameStackFull);
    }
    // This build keeps no BP, SI, DI, DS or ES of its own to record; those
    // slots hold 0. Only popFrame ever looks at a slot.
    const uint16_t values[FrameSlots] = {ax, cx, dx, bx, 0, 0, 0, 0, 0};
    uint16_t* frame = &fs.words[fs.top];
    for (int i = 0; i < FrameSlots; ++i) {
        frame[i] = values[i];
    }
    fs.top = static_cast<uint16_t>(fs.top + FrameSlots);
}

void popFrame(Runtime& rt) {
    FrameStack& fs = rt.FrameStack;
    // An unpaired release would move the top below the first frame and
    // write outside the stack; it is ignored instead.
    if (fs.top < FrameSlots) {
        return;
    }
    fs.top = static_cast<uint16_t>(fs.top - FrameSlots);
    // Keep the invariant: the first slot of every free frame is 0, so an
    // entry whose AX was FFFFh cannot pass for the sentinel later.
    fs.words[fs.top] = 0;
}

}  // namespace lib
