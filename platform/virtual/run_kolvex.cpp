// Kolvex on the virtual PC. Its own file, so that a binary that runs only
// Kolsnap does not need Kolvex linked in.
#include "platform/virtual/programs.h"

namespace vpc {

KolvexRun newKolvexRun() {
    KolvexRun run;
    run.memory = std::make_unique<bench::KolvexMemory>();
    run.state = std::make_unique<bench::Kolvex>(*run.memory);
    return run;
}

void runKolvex(VirtualPc& pc, std::string_view tail, KolvexRun& run) {
    bench::Kolvex& k = *run.state;
    run.result = vpc::run(pc, tail, [&k] { bench::kolvexMain(k); }, "KOLVEX.EXE");
}

KolvexRun runKolvex(VirtualPc& pc, std::string_view tail) {
    KolvexRun run = newKolvexRun();
    runKolvex(pc, tail, run);
    return run;
}

}  // namespace vpc
