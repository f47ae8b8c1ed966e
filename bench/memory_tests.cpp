// The memory and video transfer tests (result lines 7 to 13) and the
// instruction rate (line 14).
#include "bench/kolvex.h"
#include "bench/result_lines.h"

namespace bench {

namespace {

constexpr pc::FarPtr VideoWindow = {pc::VideoWindowSeg, 0};
constexpr pc::FarPtr MonoText = {pc::MonoTextSeg, 0};

// 61 blocks of one buffer, and twice and four times as many for the wider
// and the faster moves, so that each test takes about as long as the others.
constexpr int Blocks = 61;

constexpr uint16_t elements(pc::Width width) {
    return static_cast<uint16_t>(BufferSize / (static_cast<unsigned>(width) / 8));
}

void moveFromBuffer(Kolvex& k, pc::Width width, pc::FarPtr dst, int blocks) {
    for (int block = 0; block < blocks; ++block)
        pc::moveNearToFar(width, k.mem.TransferBuffer, dst, elements(width));
}

}  // namespace

void runMemoryTests(Kolvex& k) {
    runTimedTest(k, Video8, [&] { moveFromBuffer(k, pc::Width::Bits8, VideoWindow, Blocks); });
    runTimedTest(k, Video16, [&] { moveFromBuffer(k, pc::Width::Bits16, VideoWindow, 2 * Blocks); });
    runTimedTest(k, Video32, [&] { moveFromBuffer(k, pc::Width::Bits32, VideoWindow, 2 * Blocks); });
    runTimedTest(k, RamToRam32, [&] {
        moveFromBuffer(k, pc::Width::Bits32, pc::copyTarget(), 4 * Blocks);
    });
    runTimedTest(k, VideoToVideo8, [&] {
        for (int block = 0; block < Blocks; ++block)
            pc::moveFarToFar(pc::Width::Bits8, MonoText, VideoWindow, elements(pc::Width::Bits8));
    });
    runComposite(k, RamVideoComposite);
    runComposite(k, BusComposite);
}

void measureInstructionRate(Kolvex& k) {
    const ResultLine& line = ResultLines[InstructionRate];
    k.WorkCursor = line.pos;
    pc::biosSetCursor(line.pos);
    // The click sounds before the window opens, so its length never counts.
    startSignal();
    uint32_t start = waitTickEdge(k);
    pc::InstructionCount count = pc::countInstructionWindow(start);
    setInstructionRateText(k, count);
    pc::dosPrint(k.RateText);
}

}  // namespace bench
